/*
 * Builds errors from the platform numbers: fromErrno groups errno values onto a few of them, and
 * standard pairs the number with its text from standardDescription.
 */
#include "VelmoraError.h"

#include <cerrno>

// The base class is initialised before the members, so it has copied description by the time the
// move into m_description takes it.
VelmoraError::VelmoraError(int number, std::string description, Kind kind)
    : std::runtime_error(description), m_number(number), m_description(std::move(description)),
      m_kind(kind)
{
}

std::string VelmoraError::standardDescription(int number)
{
    switch (number) {
    case OutOfMemory:
        return "Out of memory";
    case BadFileNameOrNumber:
        return "Bad file name or number";
    case FileNotFound:
        return "File not found";
    case DiskFull:
        return "Disk full";
    case PermissionDenied:
        return "Permission denied";
    case PathFileAccessError:
        return "Path/File access error";
    case PathNotFound:
        return "Path not found";
    case NoCurrentRecord:
        return "No current record.";
    default:
        return "Unexpected error " + std::to_string(number);
    }
}

// The result has Kind::Other even for a full disk, since standard passes no kind: ENOSPC shows
// only in the number, 61.
VelmoraError VelmoraError::fromErrno(int errnoValue)
{
    switch (errnoValue) {
    case ENOENT:
    case ENOTDIR:
        return standard(PathNotFound);
    case EACCES:
    case EPERM:
    case EROFS:
        return standard(PermissionDenied);
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return standard(DiskFull);
    case ENAMETOOLONG:
    case EINVAL:
        return standard(BadFileNameOrNumber);
    case ENOMEM:
        return standard(OutOfMemory);
    default:
        return standard(PathFileAccessError);
    }
}
