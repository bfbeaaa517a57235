// The in-memory byte stream: exact reads from the front, writes appended at the end.
#include "Stream.h"

#include <cstring>

#include "Errors.h"

void TMemoryStream::ReadBuffer(void *ABuffer, size_t ACount) {
    // A short read consumes nothing, so the caller sees the stream as it was.
    if (ACount > FBytes.size() - FReadPos)
        throw EReadError();
    if (ACount != 0)
        std::memcpy(ABuffer, FBytes.data() + FReadPos, ACount);
    FReadPos += ACount;
}

void TMemoryStream::WriteBuffer(const void *ABuffer, size_t ACount) {
    try {
        FBytes.append(static_cast<const char *>(ABuffer), ACount);
    } catch (const std::length_error &) {
        throw EWriteError();
    }
}
