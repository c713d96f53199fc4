// Message boxes and waits of the core shown with Qt Widgets.
#include "app/qt_ui_hooks.h"

#include <QApplication>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>

namespace zbrv::app {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

QMessageBox::Icon BoxIcon(MessageIcon icon) {
    switch (icon) {
        case MessageIcon::Information:
            return QMessageBox::Information;
        case MessageIcon::Warning:
            return QMessageBox::Warning;
        case MessageIcon::Error:
            return QMessageBox::Critical;
        case MessageIcon::Question:
            return QMessageBox::Question;
        case MessageIcon::None:
            break;
    }
    return QMessageBox::NoIcon;
}

QMessageBox::StandardButtons BoxButtons(MessageButtons buttons) {
    switch (buttons) {
        case MessageButtons::Ok:
            return QMessageBox::Ok;
        case MessageButtons::OkCancel:
            return QMessageBox::Ok | QMessageBox::Cancel;
        case MessageButtons::YesNo:
            return QMessageBox::Yes | QMessageBox::No;
        case MessageButtons::YesNoCancel:
            return QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel;
    }
    return QMessageBox::Ok;
}

MessageResult ResultOf(int button) {
    switch (button) {
        case QMessageBox::Ok:
            return MessageResult::Ok;
        case QMessageBox::Yes:
            return MessageResult::Yes;
        case QMessageBox::No:
            return MessageResult::No;
        default:
            return MessageResult::Cancel;
    }
}

bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace

QtUiHooks::QtUiHooks() = default;
QtUiHooks::~QtUiHooks() = default;

MessageResult QtUiHooks::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                                     const std::string& caption) {
    if (OnGuiThread()) return ShowMessageHere(text, icon, buttons, caption);
    MessageResult result = MessageResult::Cancel;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = ShowMessageHere(text, icon, buttons, caption); },
        Qt::BlockingQueuedConnection);
    return result;
}

MessageResult QtUiHooks::ShowMessageHere(const std::string& text, MessageIcon icon, MessageButtons buttons,
                                         const std::string& caption) {
    // A message box must show the normal cursor even inside a long operation.
    const bool busy = QApplication::overrideCursor() != nullptr;
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    QMessageBox box(BoxIcon(icon), QString::fromStdString(caption.empty() ? kApplicationTitle : caption),
                    QString::fromStdString(text), BoxButtons(buttons), owner_);
    const int pressed = box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    return ResultOf(pressed);
}

void QtUiHooks::PumpPendingMessages() {
    if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUiHooks::SetWaitCursor(bool on) {
    if (!OnGuiThread()) return;
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

void QtUiHooks::BeginProgress(const std::string& caption, int minimum, int maximum) {
    if (!OnGuiThread()) return;
    progress_ = std::make_unique<QProgressDialog>(QString::fromStdString(caption), QString(), minimum, maximum, owner_);
    progress_->setWindowTitle(kApplicationTitle);
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setMinimumDuration(0);
    progress_->setCancelButton(nullptr);
    progress_->setValue(minimum);
    progress_->show();
}

void QtUiHooks::SetProgressCaption(const std::string& caption) {
    if (progress_ && OnGuiThread()) progress_->setLabelText(QString::fromStdString(caption));
}

void QtUiHooks::SetProgressRange(int minimum, int maximum) {
    if (progress_ && OnGuiThread()) progress_->setRange(minimum, maximum);
}

void QtUiHooks::SetProgressPosition(int position) {
    if (progress_ && OnGuiThread()) progress_->setValue(position);
}

void QtUiHooks::EndProgress() {
    if (OnGuiThread()) progress_.reset();
}

}  // namespace zbrv::app
