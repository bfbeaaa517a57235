// Helper of the end-to-end tests: "saved_game <folder> <out>" writes to <out> the game that the
// next start in <folder> loads (save.sav with the journal beside it replayed), in save.sav's
// layout, without writing anything in <folder>. Ends with 1 and the message when the start
// reports an error, as the game would in a box.
#include <cstdio>
#include <exception>
#include <string>

#include "FileStream.h"
#include "GameFiles.h"
#include "GameSaver.h"

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: saved_game <folder> <out>\n");
        return 2;
    }
    SetExecutableDirForTesting(argv[1]);
    TGameSaver Saver;
    TGameSaver::TReport Report;
    const auto Game = Saver.Start(5, Report);
    for (const std::exception_ptr &Error : Report.Errors) {
        try {
            std::rethrow_exception(Error);
        } catch (const std::exception &E) {
            std::fprintf(stderr, "%s\n", E.what());
        }
    }
    if (!Report.Errors.empty())
        return 1;
    TMemoryStream Bytes;
    Game->SaveToStream(Bytes);
    std::FILE *Out = std::fopen(argv[2], "wb");
    if (Out == nullptr ||
        std::fwrite(Bytes.Bytes().data(), 1, Bytes.Bytes().size(), Out) != Bytes.Bytes().size())
        return 3;
    return std::fclose(Out) == 0 ? 0 : 3;
}
