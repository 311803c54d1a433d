#include "foundation/FileManager.h"

#include <cerrno>
#include <sys/stat.h>
#include <sys/statvfs.h>

namespace foundation
{
namespace
{
constexpr const char* kPosixDomain = "NSPOSIXErrorDomain";

void setError(Error* error, long code)
{
    if (!error)
        return;
    error->domain = kPosixDomain;
    error->code = code;
}
}  // namespace

int64_t availableStorageSpace(const char* path, Error* error)
{
    if (!path)
    {
        setError(error, EINVAL);
        return -1;
    }
    struct statvfs info;
    if (statvfs(path, &info) != 0)
    {
        setError(error, errno);
        return -1;
    }
    const uint64_t bytes = uint64_t(info.f_bavail) * uint64_t(info.f_frsize);
    return bytes > uint64_t(INT64_MAX) ? INT64_MAX : int64_t(bytes);
}

bool excludeFromBackup(const char* path, Error* error)
{
    struct stat info;
    if (!path || stat(path, &info) != 0)
    {
        setError(error, path ? errno : EINVAL);
        return false;
    }
    return true;
}
}  // namespace foundation
