#ifndef NMC_FOUNDATION_SINGLETON_MEMBERS_H
#define NMC_FOUNDATION_SINGLETON_MEMBERS_H

#include "NmcSingleton.h"

// The members of NmcSingleton, for the source of each class that instantiates it
// (template class NmcSingleton<X>;). Kept out of the exported header so that an
// application cannot instantiate them itself.

template <class T>
T* NmcSingleton<T>::m_pSelf = nullptr;
// Constant-initialised (NmcCriticalSection's constructor is constexpr): usable
// before any dynamic initialiser runs.
template <class T>
NmcCriticalSection NmcSingleton<T>::m_syncSingleton;

template <class T>
T* NmcSingleton<T>::GetInstance()
{
    NmcScopedLock lock(&m_syncSingleton);
    if (m_pSelf == nullptr)
        m_pSelf = new T();
    return m_pSelf;
}

template <class T>
T* NmcSingleton<T>::GetExistingInstance()
{
    NmcScopedLock lock(&m_syncSingleton);
    return m_pSelf;
}

template <class T>
void NmcSingleton<T>::RemoveInstance()
{
    NmcScopedLock lock(&m_syncSingleton);
    delete m_pSelf;
    m_pSelf = nullptr;
}

#endif
