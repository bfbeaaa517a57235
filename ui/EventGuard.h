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
// the handler has unwound; it never reaches Qt.
template <class F> void Run(F &&AHandler) noexcept;

// Reports the error held by AError as Run does.
void Report(std::exception_ptr AError) noexcept;

// The text that the player sees for an error.
QString MessageOf(std::exception_ptr AError);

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

// Tests read the messages here instead of in a modal box; returns the sink it replaced.
// An empty sink restores the error box.
TErrorSink SetErrorSinkForTesting(TErrorSink ASink);

} // namespace EventGuard

template <class F> void EventGuard::Run(F &&AHandler) noexcept {
    try {
        AHandler();
    } catch (...) {
        Report(std::current_exception());
    }
}
