/*
 * Keeps a separate nesting count per thread, so one thread's calls never change another's.
 */
#include "platform/NmcCom.h"

namespace {

thread_local int t_comInitCount = 0;

}  // namespace

HRESULT CoInitialize(void*)
{
    return t_comInitCount++ == 0 ? S_OK : S_FALSE;
}

void CoUninitialize()
{
    if (t_comInitCount > 0)
        --t_comInitCount;
}

int NmcComInitCount()
{
    return t_comInitCount;
}
