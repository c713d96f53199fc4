// The program's message boxes: icon and buttons per message, the answer returned, and a
// message raised on a worker thread shown on the user-interface thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <thread>

#include "app/qt_ui_hooks.h"

namespace zbrv::app {
namespace {

using platform::MessageButtons;
using platform::MessageIcon;
using platform::MessageResult;

struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString title;
    QString text;
};

// Presses `press` on the next message box that opens and records what it showed.
void AnswerNextBox(QMessageBox::StandardButton press, Seen& seen) {
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, press, &seen] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen = {box->icon(), box->standardButtons(), box->windowTitle(), box->text()};
        box->button(press)->click();
        poll->deleteLater();
    });
    poll->start(5);
}

TEST(QtUiHooks, BoxesCarryTheIconButtonsAndCaptionAndReturnTheAnswer) {
    struct Case {
        MessageIcon icon;
        MessageButtons buttons;
        QMessageBox::StandardButton press;
        QMessageBox::Icon boxIcon;
        QMessageBox::StandardButtons boxButtons;
        MessageResult result;
    };
    const Case cases[] = {
        {MessageIcon::Warning, MessageButtons::Ok, QMessageBox::Ok, QMessageBox::Warning, QMessageBox::Ok,
         MessageResult::Ok},
        {MessageIcon::Information, MessageButtons::OkCancel, QMessageBox::Cancel, QMessageBox::Information,
         QMessageBox::Ok | QMessageBox::Cancel, MessageResult::Cancel},
        {MessageIcon::Error, MessageButtons::YesNo, QMessageBox::No, QMessageBox::Critical,
         QMessageBox::Yes | QMessageBox::No, MessageResult::No},
        {MessageIcon::Question, MessageButtons::YesNoCancel, QMessageBox::Yes, QMessageBox::Question,
         QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, MessageResult::Yes},
    };
    QtUiHooks hooks;
    for (const Case& c : cases) {
        Seen seen;
        AnswerNextBox(c.press, seen);
        EXPECT_EQ(hooks.ShowMessage("Please select a device.", c.icon, c.buttons, {}), c.result);
        EXPECT_EQ(seen.icon, c.boxIcon);
        EXPECT_EQ(seen.buttons, c.boxButtons);
        EXPECT_EQ(seen.title.toStdString(), "ZB/RV Configuration");
        EXPECT_EQ(seen.text.toStdString(), "Please select a device.");
    }
    Seen seen;
    AnswerNextBox(QMessageBox::Ok, seen);
    hooks.ShowMessage("Port 0 is invalid", MessageIcon::Warning, MessageButtons::Ok, "Invalid command");
    EXPECT_EQ(seen.title.toStdString(), "Invalid command");
}

TEST(QtUiHooks, MessageFromAWorkerIsShownOnTheUserInterfaceThread) {
    QtUiHooks hooks;
    Seen seen;
    AnswerNextBox(QMessageBox::Yes, seen);
    std::atomic<bool> done{false};
    MessageResult result = MessageResult::Cancel;
    std::thread worker([&] {
        result = hooks.ShowMessage("Apply changes?", MessageIcon::Question, MessageButtons::YesNoCancel, {});
        done = true;
    });
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(result, MessageResult::Yes);
    EXPECT_EQ(seen.text.toStdString(), "Apply changes?");
}

TEST(QtUiHooks, WaitCursorNestsAndUnwinds) {
    QtUiHooks hooks;
    hooks.SetWaitCursor(true);
    hooks.SetWaitCursor(true);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    hooks.SetWaitCursor(false);
    EXPECT_NE(QApplication::overrideCursor(), nullptr);
    hooks.SetWaitCursor(false);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
}  // namespace zbrv::app
