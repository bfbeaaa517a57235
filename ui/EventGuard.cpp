// The error box and the other ends of caught errors.
#include "EventGuard.h"

#include "MemoryReserve.h"
#include "Platform.h"
#include "Texts.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <new>
#include <utility>

namespace EventGuard {
namespace {

QPointer<QWidget> MainWindow;
int EndingDepth = 0;
bool QuitRequested = false;
TErrorSink TestSink;
TErrorBox TestBox;

// One line on standard error: AParts and the line end, in one write that is dropped
// when standard error cannot take it at once (a reader that does not read must never hold up
// the game, not even its close). A message too long for one write is cut, so that its line
// still ends. Allocates nothing: the last way out, for when even a QString cannot be made.
void WriteLine(std::initializer_list<const char *> AParts) noexcept {
    char Line[MoxPlatform::StandardErrorWriteLimit];
    size_t Length = 0;
    for (const char *Part : AParts) {
        const size_t Take = strnlen(Part, sizeof Line - 1 - Length);
        std::memcpy(Line + Length, Part, Take);
        Length += Take;
    }
    Line[Length++] = '\n';
    MoxPlatform::WriteToStandardError(Line, Length);
}

void WriteRawToStderr(const char *AMessage) noexcept {
    WriteLine({MoxTexts::Title, ": ", AMessage});
}

void WriteToStderr(const QString &AMessage) {
    WriteRawToStderr(AMessage.toUtf8().constData());
}

#if !defined(_WIN32)
// Qt's messages from before the display was opened, while StartedOnDisplay has not come.
bool Starting = true;
QStringList HeldMessages;

// The one line for a start without a display; DISPLAY and WAYLAND_DISPLAY name what was tried.
[[noreturn]] void EndWithoutDisplay() noexcept {
    try {
        WriteToStderr(MoxTexts::NoDisplay(std::getenv("DISPLAY"), std::getenv("WAYLAND_DISPLAY")));
    } catch (...) {
        WriteRawToStderr(MoxTexts::NoDisplayShort);
    }
    // Nothing of a game exists yet: no save to run, nothing of Qt's half-made start to undo.
    std::_Exit(1);
}

// Qt's own messages (its warnings, the debug log) go the same way; Qt's handler would wait.
void WriteQtMessage(QtMsgType AType, const QMessageLogContext &AContext, const QString &AMessage) {
    // Qt's only fatal message before the application exists: no platform could be opened.
    if (Starting && AType == QtFatalMsg)
        EndWithoutDisplay();
    try {
        const QString Line = qFormatLogMessage(AType, AContext, AMessage);
        if (Starting)
            HeldMessages.append(Line);
        else
            WriteLine({Line.toUtf8().constData()});
    } catch (...) {
    }
}
#endif

// The words of the two errors that carry no message of ours.
constexpr char OutOfMemoryText[] = "Out of memory";
constexpr char UnknownErrorText[] = "Unknown error";

// What a caught error is, told apart by its type: its text, without allocating (the
// exception_ptr keeps the object alive), and whether memory ran out.
struct TCaught {
    const char *Text;
    bool OutOfMemory;
};

TCaught Caught(std::exception_ptr AError) noexcept {
    try {
        std::rethrow_exception(AError);
    } catch (const std::bad_alloc &) {
        return {OutOfMemoryText, true};
    } catch (const std::exception &E) {
        return {E.what(), false};
    } catch (...) {
        return {UnknownErrorText, false};
    }
}

// Returns whether the player chose Cancel.
bool ExecErrorBox(const QString &AMessage) {
    if (TestBox)
        return TestBox(AMessage);
    QMessageBox Box(QMessageBox::NoIcon, QLatin1String(MoxTexts::Title), AMessage,
                    QMessageBox::Ok | QMessageBox::Cancel, MainWindow.data());
    Box.setDefaultButton(QMessageBox::Ok);
    Box.setEscapeButton(QMessageBox::Ok);
    return Box.exec() == QMessageBox::Cancel;
}

// Runs from the event loop, so nothing may leave it: a box that cannot be built leaves the
// message on standard error.
void ShowErrorBox(const QString &AMessage) noexcept {
    try {
        // An error queued before Cancel ended the program is not shown any more.
        if (IsEnding()) {
            WriteToStderr(AMessage);
            return;
        }
        if (ExecErrorBox(AMessage)) {
            QuitRequested = true;
            if (MainWindow)
                MainWindow->close();
            else
                QCoreApplication::quit();
        }
    } catch (...) {
        try {
            WriteToStderr(AMessage);
        } catch (...) {
            WriteRawToStderr("an error could not be shown");
        }
    }
}

// The first time memory runs out, standard error also says what it costs from now on.
void NoteRanOut() noexcept {
    WriteNote(QLatin1String(OutOfMemoryText) + QLatin1String(": cells not made yet stay covered"));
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
    return QString::fromUtf8(Caught(AError).Text);
}

void Report(std::exception_ptr AError) noexcept {
    const TCaught Error = Caught(AError);
    try {
        const QString Message = QString::fromUtf8(Error.Text);
        if (Error.OutOfMemory && MoxMemory::TakeNotice())
            NoteRanOut();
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
        WriteRawToStderr(Error.Text);
    }
}

bool AskAfterFailedSave(const QString &AMessage) noexcept {
    try {
        return ExecErrorBox(AMessage);
    } catch (...) {
        // No box to ask with: the message goes to standard error and the close goes on, or the
        // window could never be closed at all.
        WriteNote(AMessage);
        return true;
    }
}

void ReportRanOut() noexcept {
    if (MoxMemory::TakeNotice()) {
        NoteRanOut();
        Report(std::make_exception_ptr(std::bad_alloc()));
    }
}

void WriteNote(const QString &AMessage) noexcept {
    try {
        WriteToStderr(AMessage);
    } catch (...) {
        WriteRawToStderr("a note could not be written");
    }
}

void RouteQtMessages() {
#if !defined(_WIN32)
    Starting = true;
    qInstallMessageHandler(WriteQtMessage);
#endif
}

void StartedOnDisplay() {
#if !defined(_WIN32)
    Starting = false;
    for (const QString &Line : std::exchange(HeldMessages, {}))
        WriteLine({Line.toUtf8().constData()});
#endif
}

void SetMainWindow(QWidget *AWindow) {
    MainWindow = AWindow;
    QuitRequested = false;
    WatchQuit();
}

TEndingScope::TEndingScope() {
    ++EndingDepth;
}
TEndingScope::~TEndingScope() {
    --EndingDepth;
}

bool IsEnding() {
    return EndingDepth > 0 || QuitRequested || (qApp && QCoreApplication::closingDown());
}

void MarkEnding() {
    QuitRequested = true;
}

TErrorSink SetErrorSinkForTesting(TErrorSink ASink) {
    TErrorSink Old = std::move(TestSink);
    TestSink = std::move(ASink);
    return Old;
}

void SetErrorBoxForTesting(TErrorBox ABox) {
    TestBox = std::move(ABox);
}

} // namespace EventGuard
