// The few operating-system calls of the model: where the executable lives, UTF-8 paths,
// opening files, flushing them to disk and replacing one file by another in one step.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>

namespace MoxPlatform {

// The full path of the running executable, UTF-8; empty when the system cannot tell.
std::string ExecutablePath();

// A path from UTF-8 bytes, whatever the platform's narrow code page is.
std::filesystem::path PathFromUtf8(const std::string &AUtf8);

// True when the path names something that exists and is not a directory.
bool IsExistingFile(const std::string &AFileName);

// Opens a file for reading ("rb") or creates it for writing ("wb"); nullptr on failure.
// On Windows the file is not shared with other processes while it is open.
std::FILE *OpenFile(const std::string &AFileName, bool AForWriting);

// Pushes the C library's buffer and the system's cache of the file to the disk.
bool FlushToDisk(std::FILE *AFile);

// Puts ASource in the place of ATarget in one step: ATarget is either the old or the new file.
bool MoveIntoPlace(const std::string &ASource, const std::string &ATarget);

// Removes a file, quietly; used to clean up temporary files after a failure.
void RemoveFileQuietly(const std::string &AFileName);

// The id of this process, to keep the temporary files of two running copies apart.
uint32_t ProcessId();

// A millisecond tick count that wraps at 2^32, like the system's GetTickCount.
uint32_t TickCount();

} // namespace MoxPlatform
