#ifndef NMC_SINGLETON_H
#define NMC_SINGLETON_H

#include "NmcExport.h"
#include "NmcSync.h"

// The one process-wide object of class T. GetInstance creates it on first use under
// m_syncSingleton; RemoveInstance destroys it, and a later GetInstance creates a
// fresh one. T befriends NmcSingleton<T>, which constructs and destroys it, and
// makes RemoveInstance public, or private to the classes that end it, with a
// using-declaration; a class whose removal does more writes its own RemoveInstance
// on these members.
//
// The members are defined inside the library only, which instantiates the template
// once for each class, in the class's own source; an exported class's instantiation
// is exported with it. An application therefore reaches the library's one m_pSelf
// and never holds a copy of its own.
template <class T>
class NMC_EXPORT NmcSingleton {
public:
    static T* GetInstance();

protected:
    // The instance, or null; never creates one.
    static T* GetExistingInstance();
    static void RemoveInstance();

    static T* m_pSelf;
    // Guards m_pSelf: its creation, its removal and every read of it.
    static NmcCriticalSection m_syncSingleton;
};

#endif
