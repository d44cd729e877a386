#ifndef NMC_DISCOVERY_SPEC_VERSION_ELEMENT_H
#define NMC_DISCOVERY_SPEC_VERSION_ELEMENT_H

#include "NmcOpStatus.h"
#include "foundation/NmcElementHolder.h"

// The specVersion element of a device or service description. The numbers are
// read like _wtoi reads them and kept signed, so that a validator can refuse a
// negative major.
struct NmcSpecVersionElement {
    NmcElementField<int> major;
    NmcElementField<int> minor;
};

// The rule of both description kinds: exactly one specVersion, holding one major
// and one minor, and a major of at most 1 (read as an unsigned number, so a
// negative major fails too).
inline bool NmcIsValidSpecVersion(const NmcElementField<NmcSpecVersionElement>& specVersion)
{
    if (!NmcIsOnce(specVersion.GetCount()) || !specVersion.GetLast())
        return false;
    const NmcSpecVersionElement& version = *specVersion.GetLast();
    return NmcIsOnce(version.major.GetCount()) && NmcIsOnce(version.minor.GetCount()) &&
           static_cast<unsigned int>(*version.major.GetLast()) <= 1;
}

// The numbers of specVersion for its getters: eERR_ELEMENT_DOES_NOT_EXIST without
// specVersion or major; major is written before minor is looked for, so a version
// without minor gives its major and eERR_ELEMENT_DOES_NOT_EXIST.
inline NmcOpStatus::nmcStatus NmcGetSpecVersion(const NmcElementField<NmcSpecVersionElement>& specVersion,
                                                unsigned int* major, unsigned int* minor)
{
    const NmcSpecVersionElement* version = specVersion.GetLast().get();
    if (version == nullptr || version->major.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    *major = version->major.GetLast() ? static_cast<unsigned int>(*version->major.GetLast()) : 0;
    if (version->minor.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    *minor = version->minor.GetLast() ? static_cast<unsigned int>(*version->minor.GetLast()) : 0;
    return NmcOpStatus::eSUCCESS;
}

#endif
