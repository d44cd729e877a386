#ifndef NMC_AV_CDS_BRIX_GET_SCHEMA_RESPONSE_IMPL_H
#define NMC_AV_CDS_BRIX_GET_SCHEMA_RESPONSE_IMPL_H

#include <NmcElementHolder.h>
#include <boost/shared_ptr.hpp>

#include "NmcCDSBrixGetSchemaResponse.h"

// The PropertyInfo records of a schema document, in document order.
typedef NmcElementList<NmcPropertyInfoElement> NmcPropertyInfoList;

// The records of an NmcCDSBrixGetSchemaResponse, shared by its copies.
class NmcCDSBrixGetSchemaResponseImpl {
public:
    NmcCDSBrixGetSchemaResponseImpl();
    virtual ~NmcCDSBrixGetSchemaResponseImpl();

    static NmcCDSBrixGetSchemaResponseImpl* Of(const NmcCDSBrixGetSchemaResponse& response);

    // Shares the other's list.
    NmcCDSBrixGetSchemaResponseImpl(const NmcCDSBrixGetSchemaResponseImpl& other) = default;
    NmcCDSBrixGetSchemaResponseImpl& operator=(const NmcCDSBrixGetSchemaResponseImpl&) = delete;
    // The list a parse fills.
    const boost::shared_ptr<NmcPropertyInfoList>& GetList() const;

    NmcOpStatus::nmcStatus GetNumberOfPropertyInfo(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetPropertyNameByIndex(unsigned int index, NmcString* name) const;
    NmcOpStatus::nmcStatus GetMinOccurredByIndex(unsigned int index, unsigned int* value) const;
    NmcOpStatus::nmcStatus GetMaxOccurredByIndex(unsigned int index, unsigned int* value) const;
    NmcOpStatus::nmcStatus GetOperationCodeByIndex(unsigned int index, NmcString* code) const;
    NmcOpStatus::nmcStatus GetAllowedValueRangeByIndex(unsigned int index, NmcString* minimum, NmcString* maximum,
                                                       NmcString* step) const;
    NmcOpStatus::nmcStatus GetAllowdValueListByIndex(unsigned int index, NmcString* values,
                                                     unsigned int* count) const;

    NmcOpStatus::nmcStatus GetMinOccurredByName(const wchar_t* propertyName, unsigned int* value) const;
    NmcOpStatus::nmcStatus GetMaxOccurredByName(const wchar_t* propertyName, unsigned int* value) const;
    NmcOpStatus::nmcStatus GetOperationCodeByName(const wchar_t* propertyName, NmcString* code) const;
    NmcOpStatus::nmcStatus GetAllowedValueRangeByName(const wchar_t* propertyName, NmcString* minimum,
                                                      NmcString* maximum, NmcString* step) const;
    NmcOpStatus::nmcStatus GetAllowdValueListByName(const wchar_t* propertyName, NmcString* values,
                                                    unsigned int* count) const;

private:
    // The first record whose PropertyName equals the name: 1 with its index, or 0.
    int findPropertyInfo(const wchar_t* propertyName, unsigned int& index) const;
    // The record at index: eERR_POINTER_IS_NULL without the outputs a getter needs,
    // eERR_INVALID_INDEX past the end.
    NmcOpStatus::nmcStatus record(unsigned int index, bool outputsGiven, const NmcPropertyInfoElement*& found) const;
    NmcOpStatus::nmcStatus getText(unsigned int index, NmcElementField<std::wstring> NmcPropertyInfoElement::*field,
                                   NmcString* text) const;
    NmcOpStatus::nmcStatus getNumber(unsigned int index, NmcElementField<int> NmcPropertyInfoElement::*field,
                                     unsigned int* value) const;
    // A by-name getter: the required outputs, the name, then the by-index getter on
    // the record found.
    template <typename... Outs>
    NmcOpStatus::nmcStatus byName(const wchar_t* propertyName, bool outputsGiven,
                                  NmcOpStatus::nmcStatus (NmcCDSBrixGetSchemaResponseImpl::*byIndex)(unsigned int,
                                                                                                     Outs...) const,
                                  Outs... outputs) const;

    boost::shared_ptr<NmcPropertyInfoList> m_list;
};

#endif
