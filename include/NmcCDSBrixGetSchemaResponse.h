#ifndef NMC_CDS_BRIX_GET_SCHEMA_RESPONSE_H
#define NMC_CDS_BRIX_GET_SCHEMA_RESPONSE_H

#include "NmcDeepPtr.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcString.h"

class NmcCDSBrixGetSchemaResponseImpl;

// The vendor schema of a ContentDirectory (the Properties document of
// X_BrixGetSchema): one PropertyInfo record per property, with its name, how often
// it may occur, its operation code and the values it may take.
//
// Copies share the records with their source: a later X_BrixGetSchema into any of
// them replaces the records of all. Nothing is synchronised; no sharer may be read
// while one of them is being filled.
//
// Every getter checks its required out-pointers first (eERR_POINTER_IS_NULL), then
// the index (eERR_INVALID_INDEX), then whether the record has the element
// (eERR_ELEMENT_DOES_NOT_EXIST). The getters by name take the first record whose
// PropertyName equals the name exactly (eERR_PROPERTYNAME_NOT_FOUND for none;
// records without PropertyName are passed over).
class NMC_EXPORT NmcCDSBrixGetSchemaResponse {
public:
    NmcCDSBrixGetSchemaResponse();
    NmcCDSBrixGetSchemaResponse(const NmcCDSBrixGetSchemaResponse& other);
    virtual ~NmcCDSBrixGetSchemaResponse();
    NmcCDSBrixGetSchemaResponse& operator=(const NmcCDSBrixGetSchemaResponse& other);

    NmcOpStatus::nmcStatus GetNumberOfPropertyInfo(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetPropertyNameByIndex(unsigned int index, NmcString* name) const;
    // MinOccurred and MaxOccurred are read as signed decimal numbers and handed out
    // in 32 bits: "-1" reads 4294967295.
    NmcOpStatus::nmcStatus GetMinOccurredByIndex(unsigned int index, unsigned int* value) const;
    NmcOpStatus::nmcStatus GetMaxOccurredByIndex(unsigned int index, unsigned int* value) const;
    NmcOpStatus::nmcStatus GetOperationCodeByIndex(unsigned int index, NmcString* code) const;
    // Each of the three is emptied when its element was absent from the range.
    NmcOpStatus::nmcStatus GetAllowedValueRangeByIndex(unsigned int index, NmcString* minimum, NmcString* maximum,
                                                       NmcString* step) const;
    // count holds the length of values on entry and the number of allowed values on
    // return. A null values array asks for the number only; an array too short gives
    // eERR_NOT_ENOUGH_MEMORY and writes nothing.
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
    friend class NmcCDSBrixGetSchemaResponseImpl;

    NmcDeepPtr<NmcCDSBrixGetSchemaResponseImpl> m_pImpl;
};

#endif
