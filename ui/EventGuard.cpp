// The error box and the other ends of caught errors.
#include "EventGuard.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdio>

namespace EventGuard {
namespace {

QPointer<QWidget> MainWindow;
int EndingDepth = 0;
bool QuitRequested = false;
TErrorSink TestSink;

void WriteToStderr(const QString &AMessage) {
    std::fprintf(stderr, "Mox - Sprengflur: %s\n", AMessage.toUtf8().constData());
    std::fflush(stderr);
}

void ShowErrorBox(const QString &AMessage) {
    // An error queued before Cancel ended the program is not shown any more.
    if (IsEnding()) {
        WriteToStderr(AMessage);
        return;
    }
    QMessageBox Box(QMessageBox::NoIcon, QStringLiteral("Mox - Sprengflur"), AMessage,
                    QMessageBox::Ok | QMessageBox::Cancel, MainWindow.data());
    Box.setDefaultButton(QMessageBox::Ok);
    Box.setEscapeButton(QMessageBox::Ok);
    if (Box.exec() == QMessageBox::Cancel) {
        QuitRequested = true;
        if (MainWindow)
            MainWindow->close();
        else
            QCoreApplication::quit();
    }
}

void WatchQuit() {
    static bool Connected = false;
    if (Connected || !qApp)
        return;
    Connected = true;
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, [] { QuitRequested = true; });
}

} // namespace

QString MessageOf(std::exception_ptr AError) {
    try {
        std::rethrow_exception(AError);
    } catch (const std::exception &E) {
        return QString::fromUtf8(E.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

void Report(std::exception_ptr AError) noexcept {
    try {
        const QString Message = MessageOf(AError);
        const bool Ending = IsEnding();
        if (TestSink) {
            TestSink(Message, Ending);
        } else if (Ending || !qApp) {
            WriteToStderr(Message);
        } else {
            // Shown from the event loop, once the handler that failed has unwound.
            QTimer::singleShot(0, qApp, [Message] { ShowErrorBox(Message); });
        }
    } catch (...) {
        std::fputs("Mox - Sprengflur: an error could not be reported\n", stderr);
    }
}

void SetMainWindow(QWidget *AWindow) {
    MainWindow = AWindow;
    QuitRequested = false;
    WatchQuit();
}

TEndingScope::TEndingScope() { ++EndingDepth; }
TEndingScope::~TEndingScope() { --EndingDepth; }

bool IsEnding() {
    return EndingDepth > 0 || QuitRequested || (qApp && QCoreApplication::closingDown());
}

TErrorSink SetErrorSinkForTesting(TErrorSink ASink) {
    TErrorSink Old = std::move(TestSink);
    TestSink = std::move(ASink);
    return Old;
}

} // namespace EventGuard
