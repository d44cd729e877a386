#ifndef NMC_AV_SERVICE_SHARE_H
#define NMC_AV_SERVICE_SHARE_H

#include "av/NmcAVServiceImpl.h"

// The handles' side of a shared implementation: a copy refers to the source's
// implementation; an assignment refers to the source's and lets go of its own
// (self-assignment keeps it, since the share comes before the release).
template <class Impl>
Impl* NmcAVShareImpl(Impl* source)
{
    return static_cast<Impl*>(NmcAVServiceImpl::Share(source));
}

template <class Impl>
Impl* NmcAVReplaceImpl(Impl* current, Impl* source)
{
    Impl* shared = NmcAVShareImpl(source);
    NmcAVServiceImpl::Release(current);
    return shared;
}

#endif
