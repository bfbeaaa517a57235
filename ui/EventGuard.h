// The boundary between Qt and our handlers: no exception ever crosses Qt's event loop.
#pragma once

#include <QString>
#include <exception>
#include <functional>

class QWidget;

namespace EventGuard {

// Where a caught error goes: AWhileEnding says that the application is already ending, so the
// message belongs on standard error and not in a box.
using TErrorSink = std::function<void(const QString &AMessage, bool AWhileEnding)>;

// Runs an entry from Qt into our code. An error that leaves AHandler is reported once, after
// the handler has unwound; it never reaches Qt. So is memory that ran out inside the toolkit
// while the handler ran (the reserve carried it through).
template <class F> void Run(F &&AHandler) noexcept;

// Reports the error held by AError as Run does. When the box cannot be shown (memory has run
// out, say), the message goes to standard error instead and the game goes on.
void Report(std::exception_ptr AError) noexcept;

// After a failed save at the player's close: shows AMessage in the error box at once and
// returns whether the player chose Cancel (end without saving) rather than OK (stay).
bool AskAfterFailedSave(const QString &AMessage) noexcept;

// Reports "Out of memory" when memory ran out and the player has not been told yet.
void ReportRanOut() noexcept;

// The text that the player sees for an error; "Out of memory" when memory ran out.
QString MessageOf(std::exception_ptr AError);

// A line on standard error that is no error: what the game did with a player's file.
void WriteNote(const QString &AMessage) noexcept;

// Qt's own messages written to standard error the way notes are, dropped when they cannot go at
// once. Windows needs nothing: there Qt sends a program's messages to the debugger, which takes
// them at once, unless the program has a console.
// Until StartedOnDisplay, Qt's messages are held back: where no display can be opened (no
// graphical session, a terminal without one), Qt would say so in several lines and abort with a
// core dump; the game says so in one line instead and ends with exit status 1.
void RouteQtMessages();
// The application has its display: the messages held back go out, later ones at once.
void StartedOnDisplay();

// The window that Cancel in the error box closes, the normal way.
void SetMainWindow(QWidget *AWindow);

// While an instance lives (the window being destroyed), errors go to standard error.
class TEndingScope {
  public:
    TEndingScope();
    ~TEndingScope();
    TEndingScope(const TEndingScope &) = delete;
    TEndingScope &operator=(const TEndingScope &) = delete;
};

bool IsEnding();

// The system asked the game to end (SIGTERM, the session's end): from now on errors go to
// standard error, and the close asks nothing.
void MarkEnding();

// Tests read the messages here instead of in a modal box; returns the sink it replaced.
// An empty sink restores the error box.
TErrorSink SetErrorSinkForTesting(TErrorSink ASink);

// Tests stand in for the modal box itself, after the queue: the box shows AMessage and says
// whether Cancel was chosen. Empty restores the real box.
using TErrorBox = std::function<bool(const QString &AMessage)>;
void SetErrorBoxForTesting(TErrorBox ABox);

} // namespace EventGuard

template <class F> void EventGuard::Run(F &&AHandler) noexcept {
    try {
        AHandler();
    } catch (...) {
        Report(std::current_exception());
        return;
    }
    ReportRanOut();
}
