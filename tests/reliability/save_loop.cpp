// Helper of the killed-save test: saves ~50 MB games into <folder>/save.sav again and again,
// game i carrying i in its points, and after each complete save appends i to <folder>/saved.log.
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "BombMatrix.h"
#include "GameFiles.h"
#include "Platform.h"
#include "KilledSaveGame.h"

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
    if (argc != 3) {
        std::fprintf(stderr, "usage: save_loop <folder> <first-iteration>\n");
        return 2;
    }
    const std::string Folder = argv[1];
    const int64_t First = std::atoll(argv[2]);
    SetExecutableDirForTesting(Folder);
    const int Log = open((Folder + "/saved.log").c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (Log < 0)
        return 3;
    TBombMatrix M(5);
    std::string Bytes;
    for (int64_t I = First;; ++I) {
        MoxTest::MakeKilledSaveGame(Bytes, I);
        TViewStream Game(Bytes);
        M.LoadFromStream(Game);
        M.SaveToFile(Folder + "/save.sav");
        const std::string Line = std::to_string(I) + "\n";
        if (write(Log, Line.data(), Line.size()) != ssize_t(Line.size()) || fsync(Log) != 0)
            return 4;
    }
}
