/*
 * Collects result objects in the order they are added and owns them until Clear() or destruction.
 */
#include "av/NmcCDSResultList.h"

NmcCDSResultList::NmcCDSResultList() {}

NmcCDSResultList::~NmcCDSResultList() {}

NmcOpStatus::nmcStatus NmcCDSResultList::add(NmcCDSBaseObject* object, NmcCDSBaseObject::nmcCdsHolderType type)
{
    if (object == nullptr)
        return NmcOpStatus::eERR_NULL_CDS_BASE_OBJ;
    // Ownership passes before the holder type is set, so the object stays in the list whatever
    // status SetHolderType() returns; the caller must not delete it.
    m_objects.emplace_back(object);
    return object->SetHolderType(type);
}

NmcOpStatus::nmcStatus NmcCDSResultList::addItem(NmcCDSBaseObject* object)
{
    return add(object, NmcCDSBaseObject::eITEM);
}

NmcOpStatus::nmcStatus NmcCDSResultList::addContainer(NmcCDSBaseObject* object)
{
    return add(object, NmcCDSBaseObject::eCONTAINER);
}

void NmcCDSResultList::Clear()
{
    m_objects.clear();
}

unsigned int NmcCDSResultList::GetCount() const
{
    return static_cast<unsigned int>(m_objects.size());
}

// The pointer is borrowed and dies with Clear().
const NmcCDSBaseObject* NmcCDSResultList::At(unsigned int index) const
{
    return index < m_objects.size() ? m_objects[index].get() : nullptr;
}
