// Message boxes and waits of the core shown with Qt Widgets.
#include "app/qt_ui_hooks.h"

#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QThread>
#include <QVBoxLayout>

namespace zbrv::app {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

// Any value outside the listed icons, None included, falls out of the switch and gets no icon.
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

// A value outside the four button sets gives a box with Ok alone.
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

// Gives the default button for a preselected answer; Cancel, and any value not listed, maps to the
// Cancel button.
QMessageBox::StandardButton ButtonOf(MessageResult answer) {
    switch (answer) {
        case MessageResult::Ok:
            return QMessageBox::Ok;
        case MessageResult::Yes:
            return QMessageBox::Yes;
        case MessageResult::No:
            return QMessageBox::No;
        case MessageResult::Cancel:
            break;
    }
    return QMessageBox::Cancel;
}

// exec() returns the pressed standard button; every value other than Ok, Yes or No, including
// Cancel, becomes Cancel for the core.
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

// Compares the caller's thread with the application object's thread, so a QCoreApplication must
// exist before any hook runs.
bool OnGuiThread() { return QThread::currentThread() == QCoreApplication::instance()->thread(); }

}  // namespace

QtUiHooks::QtUiHooks() = default;
QtUiHooks::~QtUiHooks() = default;

MessageResult QtUiHooks::ShowMessage(const std::string& text, MessageIcon icon, MessageButtons buttons,
                                     const std::string& caption, std::optional<MessageResult> preselected) {
    // On the GUI thread the box is shown directly, because a blocking queued call to the caller's
    // own thread would wait on itself forever.
    if (OnGuiThread()) return ShowMessageHere(text, icon, buttons, caption, preselected);
    MessageResult result = MessageResult::Cancel;
    // The worker blocks until the GUI thread has run the lambda, so its references to the
    // arguments and to result stay valid for the whole call.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = ShowMessageHere(text, icon, buttons, caption, preselected); },
        Qt::BlockingQueuedConnection);
    return result;
}

void QtUiHooks::Beep() { QApplication::beep(); }

// The password is written only when the user confirms; on cancel it keeps its old value and the
// call returns false.
bool QtUiHooks::AskPassword(const std::string& prompt, std::string& password) {
    bool given = false;
    auto ask = [&] {
        const QString text = QInputDialog::getText(owner_, kApplicationTitle, QString::fromStdString(prompt),
                                                   QLineEdit::Password, {}, &given);
        if (given) password = text.toStdString();
    };
    // Same routing as ShowMessage: run directly on the GUI thread, otherwise run there while the
    // worker waits.
    if (OnGuiThread())
        ask();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), ask, Qt::BlockingQueuedConnection);
    return given;
}

MessageResult QtUiHooks::ShowMessageHere(const std::string& text, MessageIcon icon, MessageButtons buttons,
                                         const std::string& caption, std::optional<MessageResult> preselected) {
    // A message box must show the normal cursor even inside a long operation.
    const bool busy = QApplication::overrideCursor() != nullptr;
    // The override cursor is a stack: the arrow is pushed on top of the wait cursor and popped
    // after exec(), which brings the wait cursor back.
    if (busy) QApplication::setOverrideCursor(Qt::ArrowCursor);
    // While a long operation runs, its window owns the messages (the main window is
    // disabled meanwhile).
    QWidget* parent = progressWindow_ ? progressWindow_.get() : owner_;
    // An empty caption falls back to the application title.
    QMessageBox box(BoxIcon(icon), QString::fromStdString(caption.empty() ? kApplicationTitle : caption),
                    QString::fromStdString(text), BoxButtons(buttons), parent);
    if (preselected) box.setDefaultButton(ButtonOf(*preselected));
    // exec() runs a nested event loop until a button is pressed or the box is closed.
    const int pressed = box.exec();
    if (busy) QApplication::restoreOverrideCursor();
    return ResultOf(pressed);
}

void QtUiHooks::PumpPendingMessages() {
    // processEvents handles only the calling thread's events, so a call from a worker does
    // nothing.
    if (OnGuiThread()) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

void QtUiHooks::SetWaitCursor(bool on) {
    if (!OnGuiThread()) return;
    // Each on pushes another wait cursor, so two ons need two offs; an off with no override active
    // does nothing.
    if (on)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else if (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
}

// A small modeless window of its own, its caption naming the step, with one progress bar
// on the caller's scale. It has no parent: the main window is disabled while it runs, and a
// child window would be disabled with it.
void QtUiHooks::BeginProgress(const std::string& caption, int minimum, int maximum) {
    if (!OnGuiThread()) return;
    // A second BeginProgress replaces the earlier window, and unique_ptr deletes it together with
    // its bar.
    progressWindow_ = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    progressWindow_->setWindowTitle(QString::fromStdString(caption));
    progressWindow_->setWindowModality(Qt::NonModal);
    // The bar is a child of the window and is deleted with it; progressBar_ only points at it.
    progressBar_ = new QProgressBar(progressWindow_.get());
    progressBar_->setRange(minimum, maximum);
    progressBar_->setValue(minimum);
    progressBar_->setTextVisible(false);
    auto* layout = new QVBoxLayout(progressWindow_.get());
    layout->addWidget(progressBar_);
    progressWindow_->setMinimumWidth(320);
    // Centred over the owner when one is set; otherwise the window system places it.
    if (owner_) progressWindow_->move(owner_->geometry().center() - progressWindow_->rect().center());
    progressWindow_->show();
}

void QtUiHooks::SetProgressCaption(const std::string& caption) {
    // Before BeginProgress or after EndProgress the pointers are null, so these setters do
    // nothing.
    if (progressWindow_ && OnGuiThread()) progressWindow_->setWindowTitle(QString::fromStdString(caption));
}

void QtUiHooks::SetProgressRange(int minimum, int maximum) {
    if (progressBar_ && OnGuiThread()) progressBar_->setRange(minimum, maximum);
}

void QtUiHooks::SetProgressPosition(int position) {
    if (progressBar_ && OnGuiThread()) progressBar_->setValue(position);
}

void QtUiHooks::EndProgress() {
    if (!OnGuiThread()) return;
    // The raw pointer is cleared first, so no pointer to the bar survives once reset() deletes the
    // window and, with it, the bar.
    progressBar_ = nullptr;
    progressWindow_.reset();
}

}  // namespace zbrv::app
