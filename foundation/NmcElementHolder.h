#ifndef NMC_FOUNDATION_ELEMENT_HOLDER_H
#define NMC_FOUNDATION_ELEMENT_HOLDER_H

#include <NmcElementHolder.h>
#include <boost/make_shared.hpp>
#include <boost/shared_ptr.hpp>
#include <cstddef>

#include "NmcOpStatus.h"
#include "NmcString.h"
#include "platform/NmcWideText.h"

// The element holders (exported, since the application reads the holders of an
// icon record) with the idioms of the document builders and validators.

// A getter's copy of a text field: eERR_POINTER_IS_NULL without out,
// eERR_ELEMENT_DOES_NOT_EXIST when the element was absent.
inline NmcOpStatus::nmcStatus NmcCopyText(const NmcElementField<std::wstring>& field, NmcString* out)
{
    if (out == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (field.GetCount() == 0)
        return NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST;
    const std::wstring* value = field.GetLast().get();
    *out = value != nullptr ? value->c_str() : L"";
    return NmcOpStatus::eSUCCESS;
}

// Sets a text field of the builder's current record; nothing when that record is
// absent.
template <typename Record, typename Value>
void NmcSetIn(const boost::shared_ptr<Record>& record, NmcElementField<Value> Record::*field, const wchar_t* text)
{
    if (record)
        ((*record).*field).Set(text);
}

// Sets a number field of the builder's current record from its text, read as
// _wtoi reads it; nothing when that record is absent.
template <typename Record>
void NmcSetNumberIn(const boost::shared_ptr<Record>& record, NmcElementField<int> Record::*field, const wchar_t* text)
{
    if (record)
        ((*record).*field).Set(NmcWtoi(text));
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

// Begins the builder's next record of a list, unless the open list already holds
// limit records: false then, with the current record left as it was.
template <typename Item>
bool NmcBeginItem(const boost::shared_ptr<NmcElementList<Item> >& list, size_t limit, boost::shared_ptr<Item>& current)
{
    if (list && list->GetCount() >= limit)
        return false;
    current = boost::make_shared<Item>();
    return true;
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
