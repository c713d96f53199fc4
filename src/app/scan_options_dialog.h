// The "Scan Options" dialog: what a refresh of the Connection page looks for (USB units,
// the local broadcast, a list of hosts) and the recover flag of the main sheet.
#pragma once
#include <QDialog>

#include "discovery/scan_options.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace zbrv::platform {
class Settings;
}

namespace zbrv::app {

class ScanOptionsDialog final : public QDialog {
    Q_OBJECT
public:
    ScanOptionsDialog(platform::Settings& settings, bool recover, QWidget* parent = nullptr);

    // The values as the dialog shows them now.
    ScanOptions Values() const;
    // The recover flag after the dialog closed with Accepted.
    bool Recover() const { return Values().recover; }
    bool InstructionsOpen() const;

public slots:
    // "Apply": port check, then store and close with Accepted when anything changed.
    void Apply();
    // "Cancel", Escape and the close box: ask "Apply changes?" when anything changed.
    void reject() override;

private:
    void OnScanBoxUnchecked(QCheckBox* box);
    void ToggleInstructions();
    void UpdateHostEdit();

    platform::Settings& settings_;
    ScanOptions stored_;
    QCheckBox* scanUsb_;
    QCheckBox* doBroadcast_;
    QCheckBox* useList_;
    QCheckBox* recover_;
    QPlainTextEdit* hosts_;
    QPushButton* instructionsButton_;
    QLabel* instructions_;
};

}  // namespace zbrv::app
