// The game's lines on standard error: notes and errors after the window, and Qt's own messages.
// Each is one line in one write, cut to fit with its line end kept, and dropped when standard
// error is full.
#include "EventGuard.h"
#include "Platform.h"
#include "StandardErrorPipe.h"
#include "Texts.h"

#include <QtGlobal>
#include <gtest/gtest.h>

#include <exception>
#include <stdexcept>
#include <string>

using MoxTest::TStandardErrorPipe;

// Every line of the game's own begins with its name.
const std::string Prefix = std::string(MoxTexts::Title) + ": ";

TEST(StandardErrorLines, NotesAndErrorsAreWholeLinesOrNothing) {
    TStandardErrorPipe Pipe;
    EventGuard::WriteNote(QStringLiteral("a note"));
    EXPECT_EQ(Pipe.Drain(), Prefix + "a note\n");
    // An error while the game ends, with no window to show it in.
    {
        const EventGuard::TEndingScope Ending;
        EventGuard::Report(std::make_exception_ptr(std::runtime_error("Stream write error")));
    }
    EXPECT_EQ(Pipe.Drain(), Prefix + "Stream write error\n");
    EventGuard::WriteNote(QString(5000, QLatin1Char('n')));
    EXPECT_EQ(Pipe.Drain(),
              Prefix + std::string(MoxPlatform::StandardErrorWriteLimit - Prefix.size() - 1, 'n') +
                  "\n");

    const size_t Filled = Pipe.Fill();
    EventGuard::WriteNote(QStringLiteral("a note"));
    EXPECT_EQ(Pipe.Drain(), std::string(Filled, 'f'));
}

TEST(StandardErrorLines, QtsMessagesGoTheSameWay) {
#if defined(_WIN32)
    GTEST_SKIP() << "Qt sends a Windows program's messages to the debugger";
#endif
    TStandardErrorPipe Pipe;
    EventGuard::RouteQtMessages();
    // Held back until the display is open (the start without one says one line of its own),
    // then written in their order.
    qWarning("a warning before the display");
    qWarning("and a second");
    EXPECT_EQ(Pipe.Drain(), "");
    EventGuard::StartedOnDisplay();
    EXPECT_EQ(Pipe.Drain(), "a warning before the display\nand a second\n");
    qWarning("a warning of Qt's");
    EXPECT_EQ(Pipe.Drain(), "a warning of Qt's\n");
    const size_t Filled = Pipe.Fill();
    qWarning("a warning of Qt's");
    EXPECT_EQ(Pipe.Drain(), std::string(Filled, 'f'));
    qInstallMessageHandler(nullptr);
}
