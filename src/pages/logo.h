// The logo beside the sheet's tabs and in the About box: a bitmap painted with every
// magenta (255, 0, 255) pixel transparent.
#pragma once
#include <QPixmap>
#include <QWidget>

namespace zbrv {

// The colour that the logo bitmaps use for "no pixel".
inline constexpr QRgb kTransparentKey = qRgb(255, 0, 255);

// A static control that shows a bitmap with kTransparentKey transparent; without a bitmap
// it paints nothing but its background.
class CTransparentBitmapStatic : public QWidget {
    Q_OBJECT
public:
    explicit CTransparentBitmapStatic(QWidget* parent = nullptr);

    // The bitmap as drawn, magenta included.
    void SetBitmap(const QPixmap& bitmap);
    const QPixmap& Bitmap() const { return m_Bitmap; }
    // The bitmap with its magenta pixels made transparent (what paintEvent draws).
    const QPixmap& MaskedBitmap() const { return m_Masked; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_Bitmap;
    QPixmap m_Masked;
};

// Our logo: a clock face on a magenta ground, drawn in code.
QPixmap ProgramLogo();

}  // namespace zbrv
