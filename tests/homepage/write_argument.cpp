// Writes its second argument into the file that its first one names, and checks it was given
// exactly two: the program that the launcher test starts, on every system.
#include <cstdio>
#include <cstring>

int main(int argc, char **argv) {
    if (argc != 3)
        return 2;
    std::FILE *File = std::fopen(argv[1], "wb");
    if (!File)
        return 1;
    const size_t Length = std::strlen(argv[2]);
    const bool Written = std::fwrite(argv[2], 1, Length, File) == Length;
    return std::fclose(File) == 0 && Written ? 0 : 1;
}
