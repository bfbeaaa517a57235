// Feeds every file of a corpus folder to a fuzz harness once: the corpus as a quick regression
// test.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *AData, size_t ASize);

int main(int argc, char **argv) {
    namespace fs = std::filesystem;
    std::vector<fs::path> Files;
    for (int I = 1; I < argc; ++I) {
        if (fs::is_directory(argv[I])) {
            for (const auto &Entry : fs::directory_iterator(argv[I]))
                if (Entry.is_regular_file())
                    Files.push_back(Entry.path());
        } else {
            Files.push_back(argv[I]);
        }
    }
    // directory_iterator gives entries in no set order; sorting makes each run replay the same
    // files in the same order.
    std::sort(Files.begin(), Files.end());
    // An empty folder counts as a failure, so a run that tests nothing cannot pass.
    if (Files.empty()) {
        std::fprintf(stderr, "no corpus files given\n");
        return 1;
    }
    for (const fs::path &File : Files) {
        std::ifstream In(File, std::ios::binary);
        const std::vector<char> Bytes((std::istreambuf_iterator<char>(In)), {});
        // The iterators read the stream buffer and leave the stream's state alone, so fail() here
        // means the file could not be opened. An empty file passes and goes to the harness as an
        // input of size 0.
        if (!In.eof() && In.fail()) {
            std::fprintf(stderr, "cannot read %s\n", File.string().c_str());
            return 1;
        }
        LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t *>(Bytes.data()), Bytes.size());
    }
    std::printf("%zu inputs replayed\n", Files.size());
    return 0;
}
