// The transparent bitmap static and the program's logo.
#include "pages/logo.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>
#include <QtMath>

namespace zbrv {

CTransparentBitmapStatic::CTransparentBitmapStatic(QWidget* parent) : QWidget(parent) {}

// m_Bitmap keeps the magenta pixels for Bitmap(), and m_Masked is the copy that paintEvent draws.
// The mask takes only pixels exactly equal to the key, and it is skipped for a null bitmap.
void CTransparentBitmapStatic::SetBitmap(const QPixmap& bitmap) {
    m_Bitmap = bitmap;
    m_Masked = bitmap;
    if (!bitmap.isNull()) {
        m_Masked.setMask(bitmap.createMaskFromColor(QColor(kTransparentKey), Qt::MaskInColor));
    }
    // The size hint follows the bitmap, so the layout must ask again.
    updateGeometry();
    update();
}

QSize CTransparentBitmapStatic::sizeHint() const { return m_Bitmap.isNull() ? QWidget::sizeHint() : m_Bitmap.size(); }

void CTransparentBitmapStatic::paintEvent(QPaintEvent* /*event*/) {
    if (m_Masked.isNull()) return;
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_Masked);
}

QPixmap ProgramLogo() {
    constexpr int kSize = 64;
    // RGB32 has no alpha channel; filling with the key makes every pixel left unpainted
    // transparent once masked.
    QImage image(kSize, kSize, QImage::Format_RGB32);
    image.fill(kTransparentKey);
    QPainter painter(&image);
    // No smoothing: blended edge pixels would turn pink instead of transparent.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setPen(QPen(QColor(20, 40, 90), 3));
    painter.setBrush(QColor(240, 244, 250));
    // A circle inset by 4 with a diameter of 55, so it covers pixels 4 to 59 and leaves the pen
    // room inside 64.
    painter.drawEllipse(4, 4, kSize - 9, kSize - 9);
    // The middle of pixels 0 to 63 is 31.5, so the marks and hands sit evenly around it.
    const QPointF centre(kSize / 2.0 - 0.5, kSize / 2.0 - 0.5);
    painter.setPen(QPen(QColor(20, 40, 90), 2));
    for (int mark = 0; mark < 12; ++mark) {
        // Twelve marks, 30 degrees apart. With y pointing down, (sin, -cos) starts at twelve and
        // turns clockwise; each mark runs from radius 20 to 25.
        const double angle = mark * M_PI / 6.0;
        const QPointF dir(std::sin(angle), -std::cos(angle));
        painter.drawLine(centre + dir * 20.0, centre + dir * 25.0);
    }
    painter.setPen(QPen(QColor(20, 40, 90), 3));
    painter.drawLine(centre, centre + QPointF(0, -18));  // minute hand at twelve
    painter.drawLine(centre, centre + QPointF(12, 0));   // hour hand at three
    painter.setPen(QPen(QColor(200, 30, 30), 1));
    painter.drawLine(centre, centre + QPointF(-14, 14));  // second hand
    painter.end();
    return QPixmap::fromImage(image);
}

}  // namespace zbrv
