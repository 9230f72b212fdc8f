// The message service: the test double, default buttons, and the Qt service without a window.
#include "MessageService.h"

#include <gtest/gtest.h>

#include <thread>

#include "test_application.h"

namespace {

TEST(MessageServiceTest, DefaultButtonByBoxType) {
    // An MB_DEFBUTTON flag picks by position in the row of buttons: the third of MB_YESNOCANCEL is
    // Cancel, the second of MB_ABORTRETRYIGNORE is Retry. Without such a flag the first button is
    // expected, and an icon flag must not change the answer.
    struct Case {
        unsigned int type;
        int button;
    } cases[] = {
        {MB_OK, IDOK},
        {MB_OKCANCEL, IDOK},
        {MB_OKCANCEL | MB_DEFBUTTON2, IDCANCEL},
        {MB_YESNO | MB_ICONQUESTION, IDYES},
        {MB_YESNO | MB_DEFBUTTON2, IDNO},
        {MB_YESNOCANCEL | MB_DEFBUTTON3, IDCANCEL},
        {MB_ABORTRETRYIGNORE | MB_DEFBUTTON2, IDRETRY},
        {MB_RETRYCANCEL, IDRETRY},
    };
    for (const auto& c : cases) EXPECT_EQ(DefaultButtonFor(c.type), c.button) << c.type;
}

TEST(MessageServiceTest, TestDoubleRecordsAndAnswersQueuedThenFixed) {
    CTestMessageService boxes;
    CScopedMessageService use(&boxes);
    // The queued answer goes first and is used up by one box, so the second box gets the fixed
    // IDCANCEL although both were set before either box was raised.
    boxes.QueueAnswer(IDNO);
    boxes.SetAnswer(IDCANCEL);
    EXPECT_EQ(AppMessageBox("first?", MB_YESNO), IDNO);
    EXPECT_EQ(GetMessageService().MessageBox("second", "Title", MB_OKCANCEL | MB_ICONWARNING),
              IDCANCEL);
    const auto shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_EQ(shown[0].text, "first?");
    EXPECT_EQ(shown[0].caption, "");
    EXPECT_EQ(shown[1].caption, "Title");
    EXPECT_EQ(shown[1].type, MB_OKCANCEL | MB_ICONWARNING);
    // A fixed answer of 0 stands for none, which lets the type of the box decide again.
    boxes.SetAnswer(0);
    EXPECT_EQ(AppMessageBox("third", MB_YESNO | MB_DEFBUTTON2), IDNO);  // the default button
}

TEST(MessageServiceTest, ScopedServiceRestoresThePreviousOne) {
    CTestMessageService outer, inner;
    // Scopes nest: when b ends, the service in place before it (outer) must be back.
    CScopedMessageService a(&outer);
    {
        CScopedMessageService b(&inner);
        AppMessageBox("to inner");
    }
    AppMessageBox("to outer");
    EXPECT_EQ(inner.Texts(), std::vector<std::string>{"to inner"});
    EXPECT_EQ(outer.Texts(), std::vector<std::string>{"to outer"});
}

TEST(MessageServiceTest, QtServiceWithoutAnApplicationAnswersTheDefaultWithoutBlocking) {
    if (RerunWithoutApplication()) return;
    CQtMessageService qt;
    EXPECT_EQ(qt.MessageBox("no window yet", "", MB_YESNO | MB_DEFBUTTON2), IDNO);
    int fromWorker = 0;
    // Returning at all shows that the call did not wait for a user. The join makes fromWorker
    // readable here and fixes the order of the two kept boxes.
    std::thread worker([&] { fromWorker = qt.MessageBox("from a worker", "", MB_OK); });
    worker.join();
    EXPECT_EQ(fromWorker, IDOK);
    // Kept until someone can be asked: nothing is shown while the Qt service has no
    // application, then every kept box goes to the installed service once, in order.
    EXPECT_EQ(DeferredMessageCount(), 2);
    EXPECT_EQ(ShowDeferredMessages(), 0);
    CTestMessageService boxes;
    {
        CScopedMessageService use(&boxes);
        EXPECT_EQ(ShowDeferredMessages(), 2);
        // Showing empties the store, so a second call must find nothing to repeat.
        EXPECT_EQ(ShowDeferredMessages(), 0);
    }
    EXPECT_EQ(boxes.Texts(), (std::vector<std::string>{"no window yet", "from a worker"}));
    EXPECT_EQ(boxes.Boxes()[0].type, static_cast<unsigned>(MB_YESNO | MB_DEFBUTTON2));
    EXPECT_EQ(DeferredMessageCount(), 0);
}

}  // namespace
