// A quit request from the system closes the main window through its normal close.
#include "QuitRequest.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

#include <csignal>

namespace {

// Raises real signals and sends a quit event, and counts runs of closeEvent to show that a quit
// request ends in one normal close. Each test shows a window, registers it with
// InstallQuitRequestHandler and then makes the request. After a signal the tests let the event
// loop run until the close arrives, while the quit event must have closed the window by the time
// sendEvent returns.
class TRecordingWindow : public QWidget {
  public:
    int FCloses = 0;

  protected:
    void closeEvent(QCloseEvent *AEvent) override {
        ++FCloses;
        QWidget::closeEvent(AEvent);
    }
};

#ifdef Q_OS_UNIX
class QuitSignalTest : public ::testing::TestWithParam<int> {};

TEST_P(QuitSignalTest, ClosesTheWindowTheNormalWay) {
    TRecordingWindow Window;
    Window.show();
    InstallQuitRequestHandler(&Window);
    // Without the handler this signal would end the test program.
    ASSERT_EQ(std::raise(GetParam()), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Window.FCloses > 0; }, 5000));
    EXPECT_EQ(Window.FCloses, 1);
    EXPECT_FALSE(Window.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Signals, QuitSignalTest, ::testing::Values(SIGTERM, SIGINT, SIGHUP),
                         [](const ::testing::TestParamInfo<int> &AInfo) {
                             return AInfo.param == SIGTERM  ? "SIGTERM"
                                    : AInfo.param == SIGINT ? "SIGINT"
                                                            : "SIGHUP";
                         });

TEST(QuitSignal, ARequestForAnEarlierWindowDoesNotCloseTheNext) {
    {
        TRecordingWindow First;
        First.show();
        InstallQuitRequestHandler(&First);
    }
    // First is destroyed at the end of the block above, so this signal arrives while no registered
    // window is alive.
    ASSERT_EQ(std::raise(SIGTERM), 0);
    TRecordingWindow Second;
    Second.show();
    InstallQuitRequestHandler(&Second);
    // Gives a request left over from the first signal 100 ms of event processing to reach Second;
    // without the wait a count of 0 would prove nothing.
    QTest::qWait(100);
    EXPECT_EQ(Second.FCloses, 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return Second.FCloses == 1; }, 5000));
}
#endif

// The end of a desktop session reaches the application as a quit event.
TEST(SessionEnd, AQuitClosesTheWindowTheNormalWay) {
    TRecordingWindow Window;
    Window.show();
    InstallQuitRequestHandler(&Window);
    QEvent Quit(QEvent::Quit);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &Quit);
    EXPECT_EQ(Window.FCloses, 1);
    EXPECT_FALSE(Window.isVisible());
}

} // namespace
