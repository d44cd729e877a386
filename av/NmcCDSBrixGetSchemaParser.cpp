/*
 * Turns a schema document into a list of property records while the XML is read. Start tags open a
 * new record, value range or value list; end tags fill in the field texts and attach each finished
 * piece to its parent, up to the target list. The open pieces are held in m_record, m_range and
 * m_valueList between callbacks, so the handlers depend on document order. SetTarget must supply
 * the list before StartDocument, which refuses to go on without one.
 */
#include "av/NmcCDSBrixGetSchemaParser.h"

#include <boost/make_shared.hpp>

#include "av/NmcAVLimits.h"
#include "foundation/NmcElementHolder.h"

namespace {

// This is compared with the element's whole namespace URI, not with its prefix.
const wchar_t* const kSchemaNamespace = L"av";

// The enumerators index kPaths, so both must keep the same order; ePATH_COUNT stays last because
// it gives the table its size.
enum schemaPath {
    ePROPERTIES_INFO,
    ePROPERTY_INFO,
    ePROPERTY_NAME,
    eMIN_OCCURRED,
    eMAX_OCCURRED,
    eOPERATION_CODE,
    eALLOWED_VALUE_RANGE,
    eMINIMUM,
    eMAXIMUM,
    eSTEP,
    eALLOWED_VALUE_LIST,
    eALLOWED_VALUE,
    ePATH_COUNT
};

// Every path is absolute: it selects an element only at exactly that depth.
const wchar_t* const kPaths[ePATH_COUNT] = {
    L"/PropertiesInfo",
    L"/PropertiesInfo/PropertyInfo",
    L"/PropertiesInfo/PropertyInfo/PropertyName",
    L"/PropertiesInfo/PropertyInfo/MinOccurred",
    L"/PropertiesInfo/PropertyInfo/MaxOccurred",
    L"/PropertiesInfo/PropertyInfo/OperationCode",
    L"/PropertiesInfo/PropertyInfo/AllowedValueRange",
    L"/PropertiesInfo/PropertyInfo/AllowedValueRange/Minimum",
    L"/PropertiesInfo/PropertyInfo/AllowedValueRange/Maximum",
    L"/PropertiesInfo/PropertyInfo/AllowedValueRange/Step",
    L"/PropertiesInfo/PropertyInfo/AllowedValueList",
    L"/PropertiesInfo/PropertyInfo/AllowedValueList/AllowedValue",
};

}  // namespace

NmcCDSBrixGetSchemaBuilder::NmcCDSBrixGetSchemaBuilder() {}

NmcCDSBrixGetSchemaBuilder::~NmcCDSBrixGetSchemaBuilder() {}

void NmcCDSBrixGetSchemaBuilder::SetTarget(const boost::shared_ptr<NmcPropertyInfoList>& target)
{
    // Clearing the list here keeps records of an earlier parse out of the new result. A null
    // target is accepted now and refused in StartDocument.
    m_target = target;
    if (m_target)
        m_target->Clear();
}

HRESULT NmcCDSBrixGetSchemaBuilder::StartDocument()
{
    if (!m_target)
        return RefuseNullTarget(L"CDSBrixGetSchemaRespons");
    return S_OK;
}

HRESULT NmcCDSBrixGetSchemaBuilder::EndDocument()
{
    return S_OK;
}

HRESULT NmcCDSBrixGetSchemaBuilder::StartElement(const wchar_t* uri, int uriLength, const wchar_t* localName,
                                                 int localNameLength, const wchar_t* qName, int qNameLength,
                                                 const NmcSAXAttributes* /*attributes*/,
                                                 const NmcXMLElementStack& stack, int* skip)
{
    *skip = 0;
    std::wstring elementURI, elementLocalName, elementQName;
    m_xmlUtil.GetElementNames(uri, uriLength, localName, localNameLength, qName, qNameLength, elementURI,
                              elementLocalName, elementQName);
    const int path = m_xmlUtil.MatchPathTable(kPaths, ePATH_COUNT, stack);
    const bool inNamespace = elementURI == kSchemaNamespace;
    // Only a PropertiesInfo root in the wrong namespace is an error. A root of another name
    // matches no path and is merely skipped below, so this handler raises no error for it.
    if (path == ePROPERTIES_INFO && !inNamespace)
        return RefuseRootNamespace(elementURI, kSchemaNamespace);
    if (path < 0 || !inNamespace) {
        *skip = 1;
        return S_OK;
    }
    switch (path) {
    case ePROPERTY_INFO:
        // A false result is taken as the record limit being reached and ends the parse with an
        // error instead of a shortened list.
        if (!NmcBeginItem(m_target, kNmcSchemaMaxPropertyInfo, m_record))
            return RefuseBeyondLimit(L"PropertyInfo records", kNmcSchemaMaxPropertyInfo,
                                     kNmcSchemaErrorTooManyEntries);
        break;
    case eALLOWED_VALUE_RANGE:
        // A new object for each range keeps one record's limits from carrying over into the next.
        m_range = boost::make_shared<NmcAllowedValueRangeElement>();
        break;
    case eALLOWED_VALUE_LIST:
        m_valueList = boost::make_shared<NmcAllowedValueList>();
        break;
    case eALLOWED_VALUE:
        // The test runs at the start tag and the append at the end tag, so the count does not yet
        // include this value. If the limit were 3, the third value would find 2 and pass, and the
        // fourth would find 3 and be refused.
        if (m_valueList && m_valueList->GetCount() >= kNmcSchemaMaxAllowedValues)
            return RefuseBeyondLimit(L"allowed values in a list", kNmcSchemaMaxAllowedValues,
                                     kNmcSchemaErrorTooManyEntries);
        break;
    default:
        // The text of a field is taken at its end tag.
        break;
    }
    return S_OK;
}

HRESULT NmcCDSBrixGetSchemaBuilder::EndElement(const wchar_t* /*uri*/, int /*uriLength*/,
                                               const wchar_t* /*localName*/, int /*localNameLength*/,
                                               const wchar_t* /*qName*/, int /*qNameLength*/,
                                               const NmcXMLElementStack& stack, const wchar_t* text)
{
    // Matching uses the same path table as StartElement, so the stack must still contain the
    // element that is closing.
    switch (m_xmlUtil.MatchPathTable(kPaths, ePATH_COUNT, stack)) {
    case ePROPERTY_INFO:
        // XML closes children before their parent, so the record has its fields, range and value
        // list by the time it is appended.
        NmcAppendTo(m_target, m_record);
        break;
    case ePROPERTY_NAME:
        NmcSetIn(m_record, &NmcPropertyInfoElement::PropertyName, text);
        break;
    case eOPERATION_CODE:
        NmcSetIn(m_record, &NmcPropertyInfoElement::OperationCode, text);
        break;
    case eMIN_OCCURRED:
        NmcSetNumberIn(m_record, &NmcPropertyInfoElement::MinOccurred, text);
        break;
    case eMAX_OCCURRED:
        NmcSetNumberIn(m_record, &NmcPropertyInfoElement::MaxOccurred, text);
        break;
    case eALLOWED_VALUE_RANGE:
        // The range is handed over at its own end tag, after Minimum, Maximum and Step have been
        // set in it.
        NmcAttachTo(m_record, &NmcPropertyInfoElement::AllowedValueRange, m_range);
        break;
    case eMINIMUM:
        NmcSetIn(m_range, &NmcAllowedValueRangeElement::minimum, text);
        break;
    case eMAXIMUM:
        NmcSetIn(m_range, &NmcAllowedValueRangeElement::maximum, text);
        break;
    case eSTEP:
        NmcSetIn(m_range, &NmcAllowedValueRangeElement::step, text);
        break;
    case eALLOWED_VALUE_LIST:
        NmcAttachTo(m_record, &NmcPropertyInfoElement::AllowedValueList, m_valueList);
        break;
    case eALLOWED_VALUE:
        if (m_valueList)
            m_valueList->Append(text);
        break;
    default:
        break;
    }
    return S_OK;
}

NmcCDSBrixGetSchemaParser::NmcCDSBrixGetSchemaParser() {}

NmcCDSBrixGetSchemaParser::~NmcCDSBrixGetSchemaParser() {}

NmcOpStatus::nmcStatus NmcCDSBrixGetSchemaParser::Parse(const wchar_t* text, NmcCDSBrixGetSchemaResponse* response)
{
    // The response is dereferenced below to reach its list, so null must be caught here. The text
    // is passed on unchecked, and the status of the shared Parse is returned as it is.
    if (response == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return NmcDocumentParse::Parse(text, NmcCDSBrixGetSchemaResponseImpl::Of(*response)->GetList());
}
