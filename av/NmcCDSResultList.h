#ifndef NMC_AV_CDS_RESULT_LIST_H
#define NMC_AV_CDS_RESULT_LIST_H

#include <memory>
#include <vector>

#include "NmcCDSBaseObject.h"
#include "NmcOpStatus.h"

// The items and containers of a ContentDirectory result document, in the order the
// DIDL-Lite reader completed them. The list owns them.
class NmcCDSResultList {
public:
    NmcCDSResultList();
    virtual ~NmcCDSResultList();

    NmcCDSResultList(const NmcCDSResultList&) = delete;
    NmcCDSResultList& operator=(const NmcCDSResultList&) = delete;

    // Set the object's holder type, append it and take it over: eSUCCESS, or
    // eERR_NULL_CDS_BASE_OBJ for a null object, which changes nothing.
    NmcOpStatus::nmcStatus addItem(NmcCDSBaseObject* object);
    NmcOpStatus::nmcStatus addContainer(NmcCDSBaseObject* object);

    // Deletes every object.
    void Clear();
    unsigned int GetCount() const;
    // The object at index in list order, or null past the end.
    const NmcCDSBaseObject* At(unsigned int index) const;

private:
    NmcOpStatus::nmcStatus add(NmcCDSBaseObject* object, NmcCDSBaseObject::nmcCdsHolderType type);

    std::vector<std::unique_ptr<NmcCDSBaseObject> > m_objects;
};

#endif
