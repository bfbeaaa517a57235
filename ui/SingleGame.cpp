// The hold of the save folder and the hand-over between a second start and the running game.
#include "SingleGame.h"

#include "EventGuard.h"
#include "GameFiles.h"

#include <QApplication>
#include <QFileSystemWatcher>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <memory>
#if defined(_WIN32)
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#endif

namespace SingleGame {
namespace {

// Let go of only when the process ends, after every write of the close.
std::unique_ptr<TFolderHold> GHold;

// A second look now and then: a change the watcher did not report (a folder it could not
// watch) is answered all the same, and a holder that did not answer may have gone.
constexpr int LookAgainMs = 1000;

QString LockName() {
    return QString::fromStdString(LockFilePath());
}

void BringToFront(QWidget *AWindow) {
    AWindow->setWindowState(AWindow->windowState() & ~Qt::WindowMinimized);
    AWindow->show();
    AWindow->raise();
    AWindow->activateWindow();
    // A box open over the window is what the player has to answer.
    if (QWidget *Modal = QApplication::activeModalWidget(); Modal != nullptr && Modal != AWindow) {
        Modal->raise();
        Modal->activateWindow();
    }
}

} // namespace

bool HoldFolderOrHandOver() {
    const std::string Dir = DataDir();
    GHold = std::make_unique<TFolderHold>(Dir);
    switch (GHold->Result()) {
    case MoxPlatform::TLockResult::Taken:
        return true;
    case MoxPlatform::TLockResult::Busy:
#if defined(_WIN32)
        // Windows lets only the program the player is using bring a window forward; this start
        // is that program, and passes the right on to the game that runs.
        AllowSetForegroundWindow(ASFW_ANY);
#endif
        if (AskRunningGameToShow(Dir, ShowRequestWaitMs)) {
            EventGuard::WriteNote(QStringLiteral("the game runs already on \"%1\": its window "
                                                 "is brought to the front")
                                      .arg(QString::fromStdString(Dir)));
            return false;
        }
        EventGuard::WriteNote(QStringLiteral("\"%1\" is held by a program that does not answer: "
                                             "the game plays without it")
                                  .arg(LockName()));
        return true;
    case MoxPlatform::TLockResult::Unusable:
        if (!Dir.empty())
            EventGuard::WriteNote(
                QStringLiteral("\"%1\" cannot be locked: the game plays without it")
                    .arg(LockName()));
        return true;
    }
    return true;
}

void AnswerSecondStarts(QWidget *AWindow) {
    const std::string Dir = DataDir();
    if (Dir.empty())
        return;
    QPointer<QWidget> Window(AWindow);
    const auto Look = [Window, Dir] {
        EventGuard::Run([&Window, &Dir] {
            if (GHold)
                GHold->TryAgain();
            if (TakeShowRequests(Dir) && Window)
                BringToFront(Window);
        });
    };
    auto *Watcher = new QFileSystemWatcher(AWindow);
    Watcher->addPath(QString::fromStdString(Dir));
    QObject::connect(Watcher, &QFileSystemWatcher::directoryChanged, AWindow, Look);
    auto *Timer = new QTimer(AWindow);
    QObject::connect(Timer, &QTimer::timeout, AWindow, Look);
    Timer->start(LookAgainMs);
    // Requests that came while the window was being made, and those killed starts left.
    Look();
}

} // namespace SingleGame
