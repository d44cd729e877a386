#ifndef NMC_PLATFORM_SYSTEM_ERROR_H
#define NMC_PLATFORM_SYSTEM_ERROR_H

#include <cstdint>

// The Windows system error codes that the stand-ins for the system's file, profile,
// crypto and wait functions report, with their Windows numbers: callers keep the
// code space the design gives them, not errno's.
const uint32_t kNmcErrorFileNotFound = 2;      // ERROR_FILE_NOT_FOUND
const uint32_t kNmcErrorPathNotFound = 3;      // ERROR_PATH_NOT_FOUND
const uint32_t kNmcErrorAccessDenied = 5;      // ERROR_ACCESS_DENIED
const uint32_t kNmcErrorNotEnoughMemory = 8;   // ERROR_NOT_ENOUGH_MEMORY
const uint32_t kNmcErrorInvalidData = 13;      // ERROR_INVALID_DATA
const uint32_t kNmcErrorReadFault = 30;        // ERROR_READ_FAULT
const uint32_t kNmcErrorGenFailure = 31;       // ERROR_GEN_FAILURE
const uint32_t kNmcErrorInvalidParameter = 87; // ERROR_INVALID_PARAMETER
const uint32_t kNmcWaitTimeout = 258;          // WAIT_TIMEOUT

// The Windows code for an errno value of a failed file operation.
uint32_t NmcSystemErrorFromErrno(int error);

#endif
