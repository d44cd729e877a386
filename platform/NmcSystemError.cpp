/*
 * Folds errno values into a few Windows codes; several share one code, and a value without a case,
 * zero included, becomes the general failure.
 */
#include "platform/NmcSystemError.h"

#include <cerrno>

uint32_t NmcSystemErrorFromErrno(int error)
{
    switch (error) {
    case ENOENT:
        return kNmcErrorFileNotFound;
    case ENOTDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return kNmcErrorPathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return kNmcErrorAccessDenied;
    case ENOMEM:
        return kNmcErrorNotEnoughMemory;
    case EIO:
        return kNmcErrorReadFault;
    default:
        return kNmcErrorGenFailure;
    }
}
