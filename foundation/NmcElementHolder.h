#ifndef NMC_FOUNDATION_ELEMENT_HOLDER_H
#define NMC_FOUNDATION_ELEMENT_HOLDER_H

#include <NmcElementHolder.h>
#include <boost/shared_ptr.hpp>

// The element holders (exported, since the application reads the holders of an
// icon record) with the idioms of the document builders and validators.

// Sets a text field of the builder's current record; nothing when that record is
// absent.
template <typename Record, typename Value>
void NmcSetIn(const boost::shared_ptr<Record>& record, NmcElementField<Value> Record::*field, const wchar_t* text)
{
    if (record)
        ((*record).*field).Set(text);
}

// Attaches a finished record to its parent's field (when the parent is open) and
// clears the builder's current record of that kind.
template <typename Parent, typename Child>
void NmcAttachTo(const boost::shared_ptr<Parent>& parent, NmcElementField<Child> Parent::*field,
                 boost::shared_ptr<Child>& current)
{
    if (parent && current)
        ((*parent).*field).SetShared(current);
    current.reset();
}

// Appends a finished record to the open list and clears the current record.
template <typename Item>
void NmcAppendTo(const boost::shared_ptr<NmcElementList<Item> >& list, boost::shared_ptr<Item>& current)
{
    if (list && current)
        list->AppendShared(current);
    current.reset();
}

// The validators' rules on occurrence counts: a required element, an optional one.
inline bool NmcIsOnce(unsigned int count)
{
    return count == 1;
}

inline bool NmcIsAtMostOnce(unsigned int count)
{
    return count <= 1;
}

#endif
