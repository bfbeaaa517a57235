// Standard error never holds the game up: a full pipe takes nothing and the call returns at once,
// a pipe with room gets the text in one piece, a pipe whose reader has gone gets nothing.
#include "Platform.h"
#include "StandardErrorPipe.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

using MoxPlatform::StandardErrorWriteLimit;
using MoxTest::TStandardErrorPipe;

namespace {

// The write in a thread of its own: one that waits for the reader fails the test, and the pipe is
// read until it ends, instead of leaving the test hanging.
bool WriteNow(TStandardErrorPipe &APipe, const std::string &AText) {
    auto Call = std::async(std::launch::async, [&AText] {
        return MoxPlatform::WriteToStandardError(AText.data(), AText.size());
    });
    if (Call.wait_for(std::chrono::seconds(10)) == std::future_status::timeout) {
        ADD_FAILURE() << "the write waited for the reader";
        while (Call.wait_for(std::chrono::milliseconds(10)) == std::future_status::timeout)
            APipe.Drain();
    }
    return Call.get();
}

} // namespace

TEST(WriteToStandardError, APipeWithRoomGetsTheTextInOnePieceUpToTheLimit) {
    TStandardErrorPipe Pipe;
    EXPECT_TRUE(WriteNow(Pipe, "Mox - Sprengflur: a note\n"));
    EXPECT_EQ(Pipe.Drain(), "Mox - Sprengflur: a note\n");
    std::string Long(StandardErrorWriteLimit + 100, 'n');
    Long[StandardErrorWriteLimit - 1] = 'e';
    EXPECT_FALSE(WriteNow(Pipe, Long));
    EXPECT_EQ(Pipe.Drain(), Long.substr(0, StandardErrorWriteLimit));
}

TEST(WriteToStandardError, AFullPipeTakesNothingAndTheCallReturns) {
    TStandardErrorPipe Pipe;
    const size_t Filled = Pipe.Fill();
    ASSERT_GT(Filled, 0u);
    EXPECT_FALSE(WriteNow(Pipe, "Mox - Sprengflur: a note\n"));
    EXPECT_FALSE(WriteNow(Pipe, "Mox - Sprengflur: another note\n"));
    EXPECT_EQ(Pipe.Drain(), std::string(Filled, 'f'));
    // Read, the pipe takes the next note.
    EXPECT_TRUE(WriteNow(Pipe, "Mox - Sprengflur: a later note\n"));
    EXPECT_EQ(Pipe.Drain(), "Mox - Sprengflur: a later note\n");
}

// Without a reader, a write would raise SIGPIPE, which ends a process that does not ignore it.
TEST(WriteToStandardError, APipeWhoseReaderHasGoneTakesNothing) {
    TStandardErrorPipe Pipe;
    Pipe.CloseReader();
    EXPECT_FALSE(WriteNow(Pipe, "Mox - Sprengflur: a note\n"));
}
