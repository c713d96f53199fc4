// The program's message boxes: icon and buttons per message, the answer returned, and a
// message raised on a worker thread shown on the user-interface thread.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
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

// Holds what AnswerNextBox copied from the box just before pressing; a field keeps its default
// when the box lacks it, e.g. `preselected` stays NoButton when the box had no default button.
struct Seen {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QString title;
    QString text;
    QWidget* parent = nullptr;
    QMessageBox::StandardButton preselected = QMessageBox::NoButton;
};

// Presses `press` on the next message box that opens and records what it showed.
void AnswerNextBox(QMessageBox::StandardButton press, Seen& seen) {
    // ShowMessage blocks inside the modal box's own event loop, so the answer has to come from a
    // timer firing in that loop; the timer has no parent and deletes itself once it has answered.
    // `seen` is captured by reference, so it must outlive the box.
    auto* poll = new QTimer;
    QObject::connect(poll, &QTimer::timeout, poll, [poll, press, &seen] {
        // Ticks that fire before the box is up find no modal message box and just wait for the
        // next 5 ms tick.
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        seen.icon = box->icon();
        seen.buttons = box->standardButtons();
        seen.title = box->windowTitle();
        seen.text = box->text();
        seen.parent = box->parentWidget();
        // The default button is mapped back to its standard button, so the check is on
        // Yes/No/Cancel, not on a button's position.
        if (box->defaultButton()) seen.preselected = box->standardButton(box->defaultButton());
        box->button(press)->click();
        // Stopping here means each call answers exactly one box; a later box needs its own
        // AnswerNextBox.
        poll->deleteLater();
    });
    poll->start(5);
}

// Each case maps a platform icon and button set onto the Qt ones (Error becomes Critical) and
// checks that the pressed button comes back as the matching result.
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
        // An empty caption gives the default title checked two lines below.
        EXPECT_EQ(hooks.ShowMessage("Please select a device.", c.icon, c.buttons, {}), c.result);
        EXPECT_EQ(seen.icon, c.boxIcon);
        EXPECT_EQ(seen.buttons, c.boxButtons);
        EXPECT_EQ(seen.title.toStdString(), "ZB/RV Configuration");
        EXPECT_EQ(seen.text.toStdString(), "Please select a device.");
    }
    // A caption that is not empty replaces the default title.
    Seen seen;
    AnswerNextBox(QMessageBox::Ok, seen);
    hooks.ShowMessage("Port 0 is invalid", MessageIcon::Warning, MessageButtons::Ok, "Invalid command");
    EXPECT_EQ(seen.title.toStdString(), "Invalid command");
}

// Cancel is pressed every time, so only the default button is checked: No, Yes and Cancel are each
// preselected once.
TEST(QtUiHooks, QuestionOffersThePreselectedAnswerWhereverItsButtonStands) {
    QtUiHooks hooks;
    for (const MessageResult preselected : {MessageResult::No, MessageResult::Yes, MessageResult::Cancel}) {
        Seen seen;
        AnswerNextBox(QMessageBox::Cancel, seen);
        hooks.ShowMessage("Continue?", MessageIcon::Warning, MessageButtons::YesNoCancel, {}, preselected);
        const QMessageBox::StandardButton expected = preselected == MessageResult::No    ? QMessageBox::No
                                                     : preselected == MessageResult::Yes ? QMessageBox::Yes
                                                                                         : QMessageBox::Cancel;
        EXPECT_EQ(seen.preselected, expected);
    }
}

// ShowMessage is called from a worker thread while the answering timer lives on this thread, so
// the box can only be answered if it opens here.
TEST(QtUiHooks, MessageFromAWorkerIsShownOnTheUserInterfaceThread) {
    QtUiHooks hooks;
    Seen seen;
    AnswerNextBox(QMessageBox::Yes, seen);
    std::atomic<bool> done{false};
    // Written on the worker and read only after join, so it needs no atomic.
    MessageResult result = MessageResult::Cancel;
    std::thread worker([&] {
        result = hooks.ShowMessage("Apply changes?", MessageIcon::Question, MessageButtons::YesNoCancel, {});
        done = true;
    });
    // qWaitFor runs this thread's event loop for up to 5 s, which is where the worker's box has to
    // be shown and answered.
    EXPECT_TRUE(QTest::qWaitFor([&] { return done.load(); }, 5000));
    worker.join();
    EXPECT_EQ(result, MessageResult::Yes);
    EXPECT_EQ(seen.text.toStdString(), "Apply changes?");
}

// What a flash update shows: a window of its own titled with the step, through a retry and
// a display update, its bar on the update's own scale, usable while the main window is
// disabled, and the owner of the messages meanwhile.
TEST(QtUiHooks, ProgressWindowCarriesTheStepInItsCaption) {
    // `sheet` stands in for the main window; SetOwner makes it the parent of messages while no
    // progress window is up.
    QWidget sheet;
    sheet.show();
    QtUiHooks hooks;
    hooks.SetOwner(&sheet);
    hooks.BeginProgress("Flash Update", 0, 0);
    // Disabling the owner after BeginProgress checks that the progress window stays enabled on its
    // own.
    sheet.setEnabled(false);
    QWidget* window = hooks.ProgressWindow();
    ASSERT_NE(window, nullptr);
    QProgressBar* bar = hooks.ProgressBar();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(window->isWindow());
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isEnabled());
    EXPECT_FALSE(window->isModal());
    EXPECT_EQ(window->windowTitle().toStdString(), "Flash Update");

    // Pages of the first attempt; the bar stays at its end and the window stays up.
    hooks.SetProgressRange(0, 13);
    // Reaching the maximum of 13 does not end the progress; the window stays until EndProgress.
    for (int page = 1; page <= 13; ++page) hooks.SetProgressPosition(page);
    EXPECT_EQ(bar->value(), 13);
    EXPECT_TRUE(window->isVisible());

    // A retry changes only the title and sends the bar back to 0 on the same range.
    hooks.SetProgressCaption("Flash Update - Retry 1 of 10");
    hooks.SetProgressPosition(0);
    EXPECT_EQ(window->windowTitle().toStdString(), "Flash Update - Retry 1 of 10");
    EXPECT_EQ(bar->value(), 0);

    // The display update brings its own scale, 0 to 720, so 125 is read against 720.
    hooks.SetProgressRange(0, 720);
    hooks.SetProgressPosition(0);
    hooks.SetProgressCaption("Display Update");
    Seen seen;
    AnswerNextBox(QMessageBox::Ok, seen);
    // While progress is up, messages are parented to the progress window rather than the disabled
    // owner.
    hooks.ShowMessage("The unit is updating its display hardware.", MessageIcon::Information, MessageButtons::Ok, {});
    EXPECT_EQ(seen.parent, window);
    hooks.SetProgressPosition(125);
    EXPECT_EQ(window->windowTitle().toStdString(), "Display Update");
    EXPECT_EQ(bar->maximum(), 720);
    EXPECT_EQ(bar->value(), 125);

    // After EndProgress the window is gone and messages are parented to the owner again.
    hooks.EndProgress();
    EXPECT_EQ(hooks.ProgressWindow(), nullptr);
    sheet.setEnabled(true);
    AnswerNextBox(QMessageBox::Ok, seen);
    hooks.ShowMessage("Programming Flash-ROM was successful.", MessageIcon::Information, MessageButtons::Ok, {});
    EXPECT_EQ(seen.parent, &sheet);
}

// The wait cursor is counted: two requests need two releases, and the override is gone only after
// the second. This assumes no override cursor was set when the test began.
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
