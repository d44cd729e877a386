#ifndef NMC_TYPES_H
#define NMC_TYPES_H

#include <cstdint>

// The few Windows names that appear in the exported interface, with their Linux
// meaning: a socket is a file descriptor and an HRESULT a signed 32-bit status.
typedef int SOCKET;
#ifndef INVALID_SOCKET
#define INVALID_SOCKET (-1)
#endif

typedef int32_t HRESULT;
#define S_OK ((HRESULT)0)
#define S_FALSE ((HRESULT)1)
#define E_FAIL ((HRESULT)0x80004005)
#define E_POINTER ((HRESULT)0x80004003)
#define E_OUTOFMEMORY ((HRESULT)0x8007000E)
#define E_INVALIDARG ((HRESULT)0x80070057)
#define CO_E_NOTINITIALIZED ((HRESULT)0x800401F0)
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)

// A wait that never times out.
#ifndef INFINITE
#define INFINITE 0xFFFFFFFFu
#endif

#endif
