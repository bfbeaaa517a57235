// Helper of the killed-save and the two-copies tests. "save_loop <folder> <first> [<last>]" saves
// ~50 MB games into <folder>/save.sav again and again, game i carrying i in its points, and after
// each complete save appends i to <folder>/saved.log; after game <last> it ends with 0, and a save
// that fails ends it with 5 and the message. "save_loop --clean <folder>" runs the start-up's
// cleanup of stale temporary files in <folder> again and again until <folder>/stop exists.
// "save_loop --play <folder> <fold-every>" plays the game in <folder> through the game's own
// writer: it loads it, flags one new cell a move (PlayedCell), writes every WriteEvery moves (an
// autosave, or every <fold-every>th write the close's fold) and after each write that worked
// appends the number of moves on disk to <folder>/saved.log.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include <chrono>
#include <thread>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "GameSaver.h"
#include "KilledSaveGame.h"
#include "Platform.h"

namespace {

// Reads a game held elsewhere without copying its 50 MB.
class TViewStream : public TStream {
  public:
    explicit TViewStream(const std::string &ABytes) : FBytes(ABytes) {}
    void ReadBuffer(void *ABuffer, size_t ACount) override {
        if (ACount > FBytes.size() - FPos)
            throw EReadError();
        FBytes.copy(static_cast<char *>(ABuffer), ACount, FPos);
        FPos += ACount;
    }
    void WriteBuffer(const void *, size_t) override { throw EWriteError(); }

  private:
    const std::string &FBytes;
    size_t FPos = 0;
};

int AppendLine(int ALog, int64_t AValue) {
    const std::string Line = std::to_string(AValue) + "\n";
    return write(ALog, Line.data(), Line.size()) == ssize_t(Line.size()) && fsync(ALog) == 0 ? 0
                                                                                             : 4;
}

int Play(const std::string &AFolder, int AFoldEvery) {
    SetExecutableDirForTesting(AFolder);
    const int Log = open((AFolder + "/saved.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (Log < 0)
        return 3;
    TGameSaver Saver;
    TGameSaver::TReport Report;
    auto Game = Saver.Start(5, Report);
    if (!Report.Errors.empty()) {
        std::fprintf(stderr, "the start failed\n");
        return 6;
    }
    for (int64_t Move = Game->GetFlagCount(), Writes = 0;; ++Move) {
        const auto [X, Y] = MoxTest::PlayedCell(Move);
        Game->ToggleFlag(X, Y);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if ((Move + 1) % MoxTest::PlayWriteEvery != 0)
            continue;
        bool Written = false;
        if (++Writes % AFoldEvery == 0) {
            Written = Saver.SaveNow(*Game, Report);
        } else {
            Written = Saver.Autosave(*Game) == nullptr;
            while (Saver.IsWriting())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            Written = Written && Saver.Autosave(*Game) == nullptr;
        }
        if (!Written) {
            std::fprintf(stderr, "write %lld failed\n", (long long)Writes);
            return 5;
        }
        if (const int Failed = AppendLine(Log, Move + 1))
            return Failed;
    }
}

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--clean") {
        const std::string Folder = argv[2];
        while (!MoxPlatform::IsExistingFile(Folder + "/stop"))
            RemoveStaleTemporaryFiles(Folder);
        return 0;
    }
    if (argc == 4 && std::string(argv[1]) == "--play")
        return Play(argv[2], std::atoi(argv[3]));
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: save_loop <folder> <first-iteration> [<last-iteration>]\n"
                             "       save_loop --clean <folder>\n"
                             "       save_loop --play <folder> <fold-every>\n");
        return 2;
    }
    const std::string Folder = argv[1];
    const int64_t First = std::atoll(argv[2]);
    const int64_t Last = argc == 4 ? std::atoll(argv[3]) : INT64_MAX;
    SetExecutableDirForTesting(Folder);
    const int Log = open((Folder + "/saved.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (Log < 0)
        return 3;
    TBombMatrix M(5);
    std::string Bytes;
    for (int64_t I = First; I <= Last; ++I) {
        MoxTest::MakeKilledSaveGame(Bytes, I);
        TViewStream Game(Bytes);
        M.LoadFromStream(Game);
        try {
            M.SaveToFile(Folder + "/save.sav");
        } catch (const std::exception &E) {
            std::fprintf(stderr, "save %lld failed: %s\n", (long long)I, E.what());
            return 5;
        }
        const std::string Line = std::to_string(I) + "\n";
        if (write(Log, Line.data(), Line.size()) != ssize_t(Line.size()) || fsync(Log) != 0)
            return 4;
    }
    return 0;
}
