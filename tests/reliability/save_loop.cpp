// Helper of the killed-save and the two-copies tests. "save_loop <folder> <first> [<last>]" saves
// ~50 MB games into <folder>/save.sav again and again, game i carrying i in its points, and after
// each complete save appends i to <folder>/saved.log; after game <last> it ends with 0, and a save
// that fails ends it with 5 and the message. "save_loop --clean <folder>" runs the start-up's
// cleanup of stale temporary files in <folder> again and again until <folder>/stop exists.
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>

#include "BombMatrix.h"
#include "GameFiles.h"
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

} // namespace

int main(int argc, char **argv) {
    if (argc == 3 && std::string(argv[1]) == "--clean") {
        const std::string Folder = argv[2];
        while (!MoxPlatform::IsExistingFile(Folder + "/stop"))
            RemoveStaleTemporaryFiles(Folder);
        return 0;
    }
    if (argc != 3 && argc != 4) {
        std::fprintf(stderr, "usage: save_loop <folder> <first-iteration> [<last-iteration>]\n"
                             "       save_loop --clean <folder>\n");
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
