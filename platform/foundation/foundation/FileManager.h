#pragma once

#include <cstdint>
#include <string>

// The file manager's volume and attribute services.
namespace foundation
{
// Why an operation failed: an error domain and the code within it (POSIX
// errors use "NSPOSIXErrorDomain" and errno).
struct Error
{
    std::string domain;
    long code = 0;
};

// Bytes available to the user on the file system holding `path`; -1 when the
// system cannot tell, with the reason in `error` (may be null).
int64_t availableStorageSpace(const char* path, Error* error);

// Marks a file as not to be backed up. Linux has no such mark, so this only
// checks that the file exists; false (ENOENT in `error`) when it does not.
bool excludeFromBackup(const char* path, Error* error);
}  // namespace foundation
