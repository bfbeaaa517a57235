// Writes the hand-made seeds of the three harnesses into <folder>/<harness>/seed-<name>: the build
// makes them for the replay tests and `make fuzz`, so that they follow the file layout
// (SaveLayout.h) whenever it changes. libFuzzer's own finds are kept in corpus/.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "SaveFormat.h"

namespace {

namespace fs = std::filesystem;
using MoxTest::LE;
using MoxTest::SaveBytes;
using MoxTest::TSaveHeader;

fs::path GFolder;
// Set by a failed Write and not cleared: the remaining seeds are still written, and main turns it
// into exit code 1.
bool GFailed = false;

void Write(const char *AHarness, const std::string &AName, const std::string &ABytes) {
    const fs::path Folder = GFolder / AHarness;
    fs::create_directories(Folder);
    std::ofstream Out(Folder / ("seed-" + AName), std::ios::binary | std::ios::trunc);
    Out.write(ABytes.data(), std::streamsize(ABytes.size()));
    if (!Out.flush()) {
        std::fprintf(stderr, "cannot write %s/seed-%s\n", AHarness, AName.c_str());
        GFailed = true;
    }
}

std::string Repeat(char AByte, size_t ACount) {
    return std::string(ACount, AByte);
}

void SavedGames(std::mt19937 &ARandom) {
    // As fuzz_model_ops.cpp reads a cell, the high half is 0x10 covered, 0x20 flagged or 0 open,
    // and a low half of 1 is a bomb. Listing 0x10 three times gives it 3 chances in 7.
    const char Kinds[] = {0x10, 0x10, 0x10, 0x11, 0x00, 0x20, 0x21};
    std::string Field;
    for (int I = 0; I < 300; ++I)
        Field += Kinds[ARandom() % sizeof Kinds];
    std::string AllBytes;
    for (int I = 0; I < 256; ++I)
        AllBytes += char(I);
    std::string OtherCase = SaveBytes({}, "");
    OtherCase.replace(0, 3, "MOX");
    const std::string WithField = SaveBytes({}, Field);
    // The SaveBytes calls with a separate count let the header claim -1 or 2^31 cells with none
    // behind it. points-near-max starts 2 below the top, so opening a cell with two bombs around
    // it, worth 4 points, goes past the end.
    const std::pair<const char *, std::string> Games[] = {
        {"empty", ""},
        {"short", std::string(MoxSave::Magic, 5)},
        {"magic-case", OtherCase},
        {"version-1", SaveBytes({.Version = uint16_t(MoxSave::Version + 1)}, "")},
        {"header-only", SaveBytes({}, "")},
        {"one-cell", SaveBytes({}, "\x11")},
        {"field", SaveBytes({.Points = 77, .FlagCount = 3, .OpenCount = 40}, Field)},
        {"cut-in-cells", WithField.substr(0, WithField.size() - 7)},
        {"cut-in-header", WithField.substr(0, MoxSave::HeaderSize - 13)},
        {"negative-count", SaveBytes({}, -1, "")},
        {"count-at-limit", SaveBytes({}, int64_t(1) << 31, "")},
        {"count-beyond-limit", SaveBytes({}, (int64_t(1) << 31) + 1, "")},
        {"trailing-bytes", SaveBytes({}, Repeat('\x10', 9)) + "junk"},
        {"points-near-max",
         SaveBytes({.Points = INT64_MAX - 2, .BombRatio = 3}, Repeat('\x10', 40))},
        {"ratio-zero", SaveBytes({.BombRatio = 0}, Repeat('\x10', 5))},
        {"ratio-negative", SaveBytes({.BombRatio = -5}, "\x10")},
        {"ratio-one", SaveBytes({.BombRatio = 1}, Repeat('\x11', 13))},
        {"odd-bytes", SaveBytes({}, AllBytes)},
        {"counters-at-ends",
         SaveBytes({.FlagCount = INT32_MAX, .OpenCount = INT32_MIN}, std::string("\x20\x10", 2))},
    };
    for (const auto &[Name, Bytes] : Games)
        Write("load_game", Name, Bytes);
}

void HighScores() {
    // The sizes lie on both sides of the 8 bytes a score takes: 0, 3 and 7 must fail to load, 8
    // loads, and 12 loads with its last 4 bytes ignored.
    const std::pair<const char *, std::string> Scores[] = {
        {"empty", ""},
        {"three", "\x01\x02\x03"},
        {"seven", Repeat('\xff', MoxSave::HighScoreSize - 1)},
        {"exact", LE<int64_t>(1234)},
        {"negative", LE<int64_t>(-5)},
        {"max", LE<int64_t>(INT64_MAX)},
        {"twelve", LE<int64_t>(99) + "tail"},
    };
    for (const auto &[Name, Bytes] : Scores)
        Write("load_hscore", Name, Bytes);
}

// Model operations: the tick (4 bytes), the ratio, then steps of an op, a mode and the bytes
// of the coordinates (fuzz_model_ops.cpp reads them).
using TSteps = std::vector<std::vector<uint8_t>>;

std::string Ops(uint32_t ATick, uint8_t ARatio, const TSteps &ASteps) {
    std::string Bytes = LE<uint32_t>(ATick) + char(ARatio);
    for (const auto &Step : ASteps)
        Bytes.append(Step.begin(), Step.end());
    return Bytes;
}

// Mode 0 makes the harness read each coordinate as one signed byte % 21, so values from -20 to 20
// arrive unchanged: -3 is sent as 0xFD and read back as -3.
std::vector<uint8_t> Near(uint8_t AOp, int AX, int AY) {
    return {AOp, 0, uint8_t(AX & 0xFF), uint8_t(AY & 0xFF)};
}

// The low four bits of 224 are 0, so AI and AJ, each from 0 to 15, pick entries of the harness's
// Ends table with no step added: Far(3, 8, 4) names the cell (0, -32768).
std::vector<uint8_t> Far(uint8_t AOp, int AI, int AJ) {
    return {AOp, uint8_t(224 + AI), 0, uint8_t(AJ)};
}

std::vector<uint8_t> Then(std::vector<uint8_t> AStep, const std::vector<uint8_t> &AMore) {
    AStep.insert(AStep.end(), AMore.begin(), AMore.end());
    return AStep;
}

// Op % 8 picks the action: 0 to 2 open, 3 and 4 flag, 5 reads, 6 counts, 7 saves. For a save, Op
// >> 3 picks the kind, so 7 loads into a second model, 15 goes through a file, 23 restarts and 31
// tries a cut copy.
void ModelOps(std::mt19937 &ARandom) {
    Write("model_ops", "first-open", Ops(1, 4, {Near(0, 0, 0)}));
    Write("model_ops", "flag-then-open",
          Ops(2, 2, {Near(3, 1, 1), Near(0, 0, 0), Near(3, 1, 1), Near(0, 5, 5)}));
    Write("model_ops", "ratio-one", Ops(3, 0, {Near(0, 2, 2), Near(0, 4, 4), Near(6, 3, 3)}));
    Write("model_ops", "round-trips",
          Ops(4, 6,
              {Near(0, 0, 0), Then(Near(7, 0, 0), {9, 0, 0, 0}), Near(15, 0, 0), Near(31, 0, 0),
               Near(0, 7, 7)}));
    Write("model_ops", "restart",
          Ops(5, 3,
              {Near(0, 0, 0), Then(Near(23, 0, 0), {1, 0, 0, 0, 2}), Near(0, 1, 1),
               Then(Near(7, 0, 0), {8, 0, 0, 0})}));
    Write("model_ops", "ends",
          Ops(6, 5,
              {Far(0, 0, 15), Far(3, 8, 4), Far(6, 4, 8), Far(5, 13, 8), Far(0, 11, 11),
               Far(3, 15, 0), Near(0, 0, 0)}));
    // Mode 200 takes two bytes for each coordinate, laid out low byte first, and reduces them %
    // 64: 0x30, 0xff is -208, which becomes -16.
    Write("model_ops", "medium",
          Ops(7, 6, {{0, 200, 50, 0, 60, 0}, {6, 200, 0x30, 0xff, 0x10, 0}}));
    TSteps Steps;
    for (int I = 0; I < 200; ++I) {
        // Ops stay below 8, so a 7 here is the load into a second model, which reads 4 more bytes
        // as its tick. Those are the whole next step, as Near makes 4 bytes, so the steps after it
        // still line up.
        const auto Op = uint8_t(ARandom() % 8);
        const int X = int(ARandom() % 41) - 20;
        const int Y = int(ARandom() % 41) - 20;
        Steps.push_back(Near(Op, X, Y));
    }
    Write("model_ops", "random-play", Ops(8, 6, Steps));
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_seeds FOLDER\n");
        return 2;
    }
    GFolder = argv[1];
    // The fixed seed gives the same files on each run. SavedGames and ModelOps draw from this one
    // generator, so a change to the draws in the first also changes random-play.
    std::mt19937 Random(5);
    SavedGames(Random);
    HighScores();
    ModelOps(Random);
    return GFailed ? 1 : 0;
}
