// Qt's Wayland platform ends the process right after it reports the lost connection: the game
// is saved on the GUI thread before that report returns, once, from whichever thread reports
// first, and every message still reaches the handler that was there before.
#include "DisplayLoss.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace {

std::atomic<int> GSaves{0};
std::atomic<bool> GSavedOnGuiThread{false};

void CountSave() noexcept {
    GSavedOnGuiThread = QThread::currentThread() == QCoreApplication::instance()->thread();
    // A save takes a while; a thread that did not wait for it would return first.
    QThread::msleep(50);
    ++GSaves;
}

QStringList GPassedOn;
std::mutex GPassedOnMutex;

void Capture(QtMsgType, const QMessageLogContext &, const QString &AMessage) {
    const std::lock_guard Lock(GPassedOnMutex);
    GPassedOn << AMessage;
}

const char Broke[] = "The Wayland connection broke. Did the Wayland compositor die?";
const char Fatal[] = "The Wayland connection experienced a fatal error: Protocol error";

class TDisplayLoss : public ::testing::Test {
  protected:
    void SetUp() override {
        GSaves = 0;
        GSavedOnGuiThread = false;
        GPassedOn.clear();
        FOriginal = qInstallMessageHandler(&Capture);
        InstallDisplayLossSave(&CountSave);
    }
    void TearDown() override {
        InstallDisplayLossSave(nullptr);
        qInstallMessageHandler(FOriginal);
    }

    // Reports AMessage from a thread of its own while the GUI thread runs its events; returns
    // the saves counted when the report returned on that thread.
    int ReportFromThread(const char *AMessage) {
        std::atomic<int> SavesWhenReturned{-1};
        std::thread Reporter([&] {
            qWarning("%s", AMessage);
            SavesWhenReturned = GSaves.load();
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return SavesWhenReturned >= 0; }, 10000));
        Reporter.join();
        return SavesWhenReturned;
    }

    QtMessageHandler FOriginal = nullptr;
};

TEST_F(TDisplayLoss, OnTheGuiThreadTheGameIsSavedBeforeTheReportReturns) {
    for (const char *Message : {Broke, Fatal}) {
        InstallDisplayLossSave(&CountSave);
        GSaves = 0;
        qWarning("%s", Message);
        EXPECT_EQ(GSaves, 1) << Message;
        EXPECT_TRUE(GSavedOnGuiThread) << Message;
    }
    EXPECT_EQ(GPassedOn, QStringList({Broke, Fatal}));
}

TEST_F(TDisplayLoss, AnotherThreadWaitsForTheSaveOnTheGuiThread) {
    EXPECT_EQ(ReportFromThread(Broke), 1);
    EXPECT_TRUE(GSavedOnGuiThread);
    EXPECT_EQ(GPassedOn, QStringList({Broke}));
}

TEST_F(TDisplayLoss, ReportedByTwoThreadsTheGameIsSavedOnce) {
    EXPECT_EQ(ReportFromThread(Broke), 1);
    qWarning("%s", Broke);
    QCoreApplication::processEvents();
    EXPECT_EQ(GSaves, 1);
    EXPECT_EQ(GPassedOn, QStringList({Broke, Broke}));
}

TEST_F(TDisplayLoss, OtherMessagesSaveNothing) {
    qWarning("QWidget::repaint: Recursive repaint detected");
    qDebug("The Wayland connection broke.");
    qInfo("The Wayland connection broke.");
    EXPECT_EQ(ReportFromThread("The X11 connection broke (error 1). Did the X11 server die?"), 0);
    QCoreApplication::processEvents();
    EXPECT_EQ(GSaves, 0);
    EXPECT_EQ(GPassedOn.size(), 4);
}

TEST_F(TDisplayLoss, UninstalledItSavesNothingAndPassesOn) {
    InstallDisplayLossSave(nullptr);
    qWarning("%s", Broke);
    EXPECT_EQ(GSaves, 0);
    EXPECT_EQ(GPassedOn, QStringList({Broke}));
}

} // namespace
