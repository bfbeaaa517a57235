// The game saved when the Wayland connection breaks; see DisplayLoss.h.
#include "DisplayLoss.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QString>
#include <QThread>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <utility>

namespace {

QtMessageHandler GPrevious = nullptr;
TDisplayLossSave GSave = nullptr;
std::mutex GMutex;
std::condition_variable GSavedChanged;
bool GStarted = false;
bool GSaved = false;

// Qt 6.4 tells of the lost connection in nothing but a warning before its _exit(), with no signal
// or hook to take instead. So its words are matched, those of its two texts: "The Wayland
// connection broke. Did the Wayland compositor die?" and "The Wayland connection experienced a
// fatal error: ...". The tests e2e.wayland_at_buffer_scale_* kill the compositor under the game
// on the Qt it ships with, and fail when a Qt says it otherwise.
bool IsWaylandLost(QtMsgType AType, const QString &AMessage) {
    return AType == QtWarningMsg && AMessage.startsWith(QLatin1String("The Wayland connection "));
}

void SaveOnce() {
    std::unique_lock Lock(GMutex);
    // Once: the GUI thread may hear of the break twice, from Qt and from a waiting thread.
    if (GStarted || !GSave)
        return;
    GStarted = true;
    const TDisplayLossSave Save = GSave;
    Lock.unlock();
    Save();
    Lock.lock();
    GSaved = true;
    GSavedChanged.notify_all();
}

void Handle(QtMsgType AType, const QMessageLogContext &AContext, const QString &AMessage) {
    const QCoreApplication *Application = QCoreApplication::instance();
    if (GSave && Application && IsWaylandLost(AType, AMessage)) {
        if (QThread::currentThread() == Application->thread()) {
            SaveOnce();
        } else {
            // Qt's event-reading threads see the break too, and end the process after this
            // message: the GUI thread saves (it learns of the break itself, or from this call),
            // and this thread waits for that. A GUI thread that never gets there (held inside a
            // long step) is not waited for without end.
            QMetaObject::invokeMethod(const_cast<QCoreApplication *>(Application), &SaveOnce,
                                      Qt::QueuedConnection);
            std::unique_lock Lock(GMutex);
            GSavedChanged.wait_for(Lock, std::chrono::seconds(20), [] { return GSaved; });
        }
    }
    if (GPrevious)
        GPrevious(AType, AContext, AMessage);
}

} // namespace

void InstallDisplayLossSave(TDisplayLossSave ASave) {
    {
        const std::lock_guard Lock(GMutex);
        GSave = ASave;
        GStarted = false;
        GSaved = false;
    }
    if (ASave && !GPrevious)
        GPrevious = qInstallMessageHandler(&Handle);
    else if (!ASave && GPrevious)
        qInstallMessageHandler(std::exchange(GPrevious, nullptr));
}
