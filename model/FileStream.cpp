// File streams with exact reads and writes over the C library, and safe replacement of a file.
#include "FileStream.h"

#include "Errors.h"
#include "Platform.h"

TFileStream::TFileStream(const std::string &AFileName) {
    FFile = MoxPlatform::OpenFile(AFileName, false);
    if (FFile == nullptr)
        throw EFOpenError(AFileName);
}

TFileStream::~TFileStream() {
    if (FFile != nullptr)
        std::fclose(FFile);
}

void TFileStream::ReadBuffer(void *ABuffer, size_t ACount) {
    if (ReadUpTo(ABuffer, ACount) != ACount)
        throw EReadError();
}

size_t TFileStream::ReadUpTo(void *ABuffer, size_t ACount) {
    if (FFile == nullptr)
        return 0;
    return std::fread(ABuffer, 1, ACount, FFile);
}

void TFileStream::WriteBuffer(const void *ABuffer, size_t ACount) {
    if (FFile == nullptr || std::fwrite(ABuffer, 1, ACount, FFile) != ACount)
        throw EWriteError();
}

void TFileStream::FlushAndClose() {
    const bool Flushed = FFile != nullptr && MoxPlatform::FlushToDisk(FFile);
    const bool Closed = FFile != nullptr && std::fclose(FFile) == 0;
    FFile = nullptr;
    if (!Flushed || !Closed)
        throw EWriteError();
}

void WriteFileReplacing(const std::string &AFileName, const std::function<void(TStream &)> &AWrite) {
    std::string Temporary;
    std::FILE *File = MoxPlatform::CreateTemporaryFileFor(AFileName, Temporary);
    // The temporary file could not be made: nothing was written, the message names the target.
    if (File == nullptr)
        throw EFCreateError(AFileName);
    try {
        TFileStream Stream(File);
        AWrite(Stream);
        Stream.FlushAndClose();
    } catch (...) {
        MoxPlatform::RemoveFileQuietly(Temporary);
        throw;
    }
    if (!MoxPlatform::MoveIntoPlace(Temporary, AFileName)) {
        MoxPlatform::RemoveFileQuietly(Temporary);
        throw EFCreateError(AFileName);
    }
}

std::string KeepAside(const std::string &AFileName) {
    // A thousand kept copies is far beyond any real use; past that, refuse rather than replace.
    for (int Number = 1; Number <= 1000; ++Number) {
        // Appended piece by piece: GCC 12 at -O3 warns falsely (-Wrestrict) on "." + to_string.
        std::string Name = AFileName + ".bak";
        if (Number > 1)
            Name.append(".").append(std::to_string(Number));
        if (MoxPlatform::MoveToFreeName(AFileName, Name))
            return Name;
        // Refused for another reason than a taken name: more numbers would not help.
        std::error_code Error;
        if (!std::filesystem::exists(std::filesystem::symlink_status(MoxPlatform::PathFromUtf8(Name), Error)))
            break;
    }
    throw EFCreateError(AFileName);
}
