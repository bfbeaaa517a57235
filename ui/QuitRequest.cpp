// A quit request from the system (SIGTERM, SIGINT, SIGHUP) closes the main window the normal way,
// so the game and the high score are saved; the session's end is the window's own (TForm1).
#include "QuitRequest.h"

#include "EventGuard.h"

#include <QPointer>
#include <QWidget>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace {

#ifdef Q_OS_UNIX

// The self-pipe: a signal handler may do almost nothing, so it writes one byte here and the
// GUI thread, woken by the notifier, does the close.
int GSignalFds[2] = {-1, -1};
QPointer<QSocketNotifier> GNotifier;

extern "C" void OnQuitSignal(int) {
    const int SavedErrno = errno;
    const char Byte = 1;
    // Non-blocking: when bytes are already waiting, one more changes nothing.
    [[maybe_unused]] const ssize_t Written = ::write(GSignalFds[0], &Byte, 1);
    errno = SavedErrno;
}

void DrainSignalBytes() {
    char Buffer[64];
    while (::read(GSignalFds[1], Buffer, sizeof Buffer) > 0) {
    }
}

bool OpenSignalPipe() {
    if (GSignalFds[0] >= 0)
        return true;
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, GSignalFds) != 0)
        return false;
    for (const int Fd : GSignalFds) {
        ::fcntl(Fd, F_SETFL, ::fcntl(Fd, F_GETFL) | O_NONBLOCK);
        ::fcntl(Fd, F_SETFD, FD_CLOEXEC);
    }
    struct sigaction Action = {};
    Action.sa_handler = OnQuitSignal;
    sigemptyset(&Action.sa_mask);
    Action.sa_flags = SA_RESTART;
    for (const int Signal : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(Signal, &Action, nullptr);
    return true;
}

void WatchSignals(QWidget *AMainWindow) {
    if (!OpenSignalPipe())
        return;
    delete GNotifier;
    // Requests meant for an earlier window are not this one's.
    DrainSignalBytes();
    GNotifier = new QSocketNotifier(GSignalFds[1], QSocketNotifier::Read, AMainWindow);
    QObject::connect(GNotifier, &QSocketNotifier::activated, AMainWindow, [AMainWindow] {
        DrainSignalBytes();
        // Nobody is there to answer a box: a save that fails is told on standard error.
        EventGuard::MarkEnding();
        AMainWindow->close();
    });
}

#endif

} // namespace

void InstallQuitRequestHandler(QWidget *AMainWindow) {
    if (AMainWindow == nullptr)
        return;
#ifdef Q_OS_UNIX
    WatchSignals(AMainWindow);
#endif
    // The end of a desktop session needs nothing here: the window saves on commitDataRequest and
    // aboutToQuit (TForm1), without asking the player, so the session is never asked to wait or
    // to cancel.
}
