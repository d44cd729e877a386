/*
 * Supports SAX parsing in three ways: it matches a stack of open element names against path
 * patterns, turns attributes into lists and keyed maps, and runs a whole parse. Map keys have the
 * form "namespace part:local name"; MakeAttributeMap joins them and GetAttributeByIndex splits
 * them again, so both sides must agree on the format. ParseBytes and ParseText differ only in
 * their input and share RunParse, which connects the builder and the error record to the handlers
 * before the reader starts.
 */
#include "foundation/NmcXMLUtil.h"

#include <boost/make_shared.hpp>
#include <cstring>
#include <cwchar>
#include <memory>

#include "NmcLog.h"
#include "foundation/NmcSAXContentHandler.h"
#include "foundation/XMLRootElementBuilder.h"
#include "platform/NmcWideText.h"

namespace {

// A reader's name (not NUL-terminated) against a NUL-terminated text.
bool SameText(const wchar_t* text, int length, const wchar_t* expected)
{
    // The lengths are compared first, so wmemcmp never reads beyond the reader's name. An empty
    // expected text matches length 0 even when the pointer is null.
    const size_t expectedLength = wcslen(expected);
    return length >= 0 && static_cast<size_t>(length) == expectedLength &&
           (expectedLength == 0 || wmemcmp(text, expected, expectedLength) == 0);
}

// One step of a path pattern against one element name.
bool StepMatches(const wchar_t* step, size_t length, const std::wstring& name)
{
    // A leading "*" stands for any beginning: "*List" has a suffix of 4 characters and matches
    // "ItemList", and "*" alone matches every name. A "*" further on is an ordinary character.
    if (length > 0 && step[0] == L'*') {
        const size_t suffix = length - 1;
        return name.size() >= suffix && wmemcmp(name.data() + name.size() - suffix, step + 1, suffix) == 0;
    }
    return name.size() == length && wmemcmp(name.data(), step, length) == 0;
}

void Assign(std::wstring& target, const wchar_t* text, int length)
{
    if (text == nullptr || length <= 0)
        target.clear();
    else
        target.assign(text, static_cast<size_t>(length));
}

std::wstring_view View(const wchar_t* text, int length)
{
    return text != nullptr && length > 0 ? std::wstring_view(text, static_cast<size_t>(length)) : std::wstring_view();
}

bool StartsWithAv(std::wstring_view qName)
{
    // compare clamps the count to the text's size, so a name shorter than three characters is
    // simply unequal. The case must match.
    return qName.compare(0, 3, L"av:") == 0;
}

// The reader, the handlers and the builder live for one parse on the caller's stack.
template <typename Parse>
HRESULT RunParse(XMLRootElementBuilder* builder, nmcXMLParserErrorInfo* record, size_t length, Parse parse)
{
    std::unique_ptr<NmcSAXReader> reader;
    const HRESULT created = NmcSAXReader::CreateInstance(reader);
    // A reader that cannot be created ends the call before the builder or the record has been
    // handed to anything.
    if (FAILED(created))
        return created;
    NmcSAXContentHandler content;
    content.SetBuilder(builder);
    content.ReserveText(length);
    // Both handlers get the same record, so the caller has one place to look after a failure.
    content.SetErrorRecord(record);
    reader->putContentHandler(&content);
    NmcSAXErrorHandler errors;
    errors.SetErrorRecord(record);
    reader->putErrorHandler(&errors);
    return parse(*reader);
}

}  // namespace

NmcXMLUtil::~NmcXMLUtil() {}

// Steps are compared from the innermost element outwards: the innermost name is
// the one that tells most paths apart, so a mismatch is usually found first.
int NmcXMLUtil::MatchPath(const wchar_t* pattern, const NmcXMLElementStack& stack) const
{
    // For "/a/b" and the stack {a, b}, "b" is compared with index 1 and "a" with index 0, which is
    // a match. With {r, a, b} the steps match too, but index ends at 1, so the absolute pattern
    // fails where the relative "a/b" succeeds.
    if (pattern == nullptr)
        return 0;
    const bool absolute = pattern[0] == L'/';
    const wchar_t* first = absolute ? pattern + 1 : pattern;
    const wchar_t* stepEnd = first + wcslen(first);
    size_t index = stack.size();
    for (;;) {
        const wchar_t* stepStart = stepEnd;
        while (stepStart > first && stepStart[-1] != L'/')
            --stepStart;
        // The pattern has more steps than there are open elements. The test must precede the
        // decrement, as an unsigned index would wrap.
        if (index == 0)
            return 0;
        --index;
        if (!StepMatches(stepStart, static_cast<size_t>(stepEnd - stepStart), stack[index]))
            return 0;
        if (stepStart == first)
            break;
        // The end of a step is exclusive, so it now rests on the slash that separates this step
        // from the one to its left.
        stepEnd = stepStart - 1;
    }
    return !absolute || index == 0 ? 1 : 0;
}

int NmcXMLUtil::MatchPathTable(const wchar_t* const* patterns, int count, const NmcXMLElementStack& stack) const
{
    // The lowest matching index wins, so a table must list a specific pattern before a wildcard
    // that also covers it. A null entry matches nothing.
    for (int index = 0; index < count; ++index) {
        if (MatchPath(patterns[index], stack))
            return index;
    }
    return -1;
}

int NmcXMLUtil::FindAttribute(const NmcSAXAttributes* attributes, const wchar_t* uri, const wchar_t* localName,
                              std::wstring& value) const
{
    int count = 0;
    // The URI and local name must both match exactly; the prefix plays no part. An empty uri finds
    // an attribute without a namespace. Whenever the result is 0, value keeps its earlier content.
    if (attributes == nullptr || uri == nullptr || localName == nullptr || FAILED(attributes->getLength(&count)))
        return 0;
    for (int i = 0; i < count; ++i) {
        const wchar_t* name = nullptr;
        const wchar_t* nameURI = nullptr;
        const wchar_t* text = nullptr;
        int nameLength = 0;
        int uriLength = 0;
        int textLength = 0;
        if (FAILED(attributes->getLocalName(i, &name, &nameLength)) || FAILED(attributes->getURI(i, &nameURI, &uriLength)))
            continue;
        if (!SameText(nameURI, uriLength, uri) || !SameText(name, nameLength, localName))
            continue;
        if (FAILED(attributes->getValue(i, &text, &textLength)))
            continue;
        value.assign(text != nullptr && textLength > 0 ? text : L"", textLength > 0 ? static_cast<size_t>(textLength) : 0);
        return 1;
    }
    return 0;
}

int NmcXMLUtil::ReadAttribute(const NmcSAXAttributes* attributes, int index, NmcXMLAttributeView& attribute)
{
    const wchar_t* uri = nullptr;
    const wchar_t* localName = nullptr;
    const wchar_t* qName = nullptr;
    const wchar_t* value = nullptr;
    int uriLength = 0, localNameLength = 0, qNameLength = 0, valueLength = 0;
    if (FAILED(attributes->getURI(index, &uri, &uriLength)) ||
        FAILED(attributes->getLocalName(index, &localName, &localNameLength)) ||
        FAILED(attributes->getQName(index, &qName, &qNameLength)) ||
        FAILED(attributes->getValue(index, &value, &valueLength)))
        return 0;
    // The views only point at the reader's text, so they must not be kept longer than that text
    // lasts. They are filled in even for a reserved name, for which the result is 0.
    attribute = NmcXMLAttributeView{View(uri, uriLength), View(localName, localNameLength), View(qName, qNameLength),
                                    View(value, valueLength)};
    // xml:lang, xmlns and the other names reserved for XML itself are left out.
    const std::wstring_view& name = attribute.qName;
    // Only the first three letters count, in either case, so "xmlns:av" and "XMLfoo" are both left
    // out. The size test comes first to keep the indexing in range.
    const bool reserved = name.size() >= 3 && NmcAsciiToUpper(name[0]) == L'X' && NmcAsciiToUpper(name[1]) == L'M' &&
                          NmcAsciiToUpper(name[2]) == L'L';
    return reserved ? 0 : 1;
}

unsigned int NmcXMLUtil::GetAttributes(const NmcSAXAttributes* attributes, NmcXMLAttributeList& list) const
{
    if (attributes == nullptr)
        return 0;
    int count = 0;
    if (FAILED(attributes->getLength(&count)))
        return 0;
    // New entries go behind whatever the list already holds, and the result counts just these, not
    // the list's size.
    unsigned int appended = 0;
    NmcXMLAttributeView view;
    for (int i = 0; i < count; ++i) {
        if (!ReadAttribute(attributes, i, view))
            continue;
        // The text is copied into an object of its own because the view is overwritten on the next
        // round.
        boost::shared_ptr<NmcXMLAttribute> attribute = boost::make_shared<NmcXMLAttribute>();
        attribute->uri.assign(view.uri);
        attribute->localName.assign(view.localName);
        attribute->qName.assign(view.qName);
        attribute->value.assign(view.value);
        list.push_back(attribute);
        ++appended;
    }
    return appended;
}

std::wstring_view NmcXMLUtil::AttributeNamespacePart(std::wstring_view uri, std::wstring_view qName,
                                                     std::wstring_view elementKey)
{
    // The prefix is tested before the URI, so an "av:" attribute gets the same key whatever
    // namespace the document declares for it. The result may refer to the caller's uri or
    // elementKey, which must outlive it.
    if (StartsWithAv(qName))
        return L"av";
    return uri.empty() ? elementKey : uri;
}

void NmcXMLUtil::MakeAttributeMap(boost::shared_ptr<NmcXMLAttributeMap>& map, const std::wstring& elementURI,
                                  const std::wstring& elementLocalName, const NmcXMLAttributeList& list) const
{
    if (!map)
        map = boost::make_shared<NmcXMLAttributeMap>();
    // An existing map is emptied and refilled in place, so everyone sharing the pointer sees the
    // new content.
    map->clear();
    const std::wstring elementKey = elementURI + L":" + elementLocalName;
    for (const boost::shared_ptr<NmcXMLAttribute>& attribute : list) {
        if (!attribute)
            continue;
        // An attribute "id" without a URI, on element "item" of "urn:x", gets the part
        // "urn:x:item" and so the key "urn:x:item:id".
        const std::wstring_view part = AttributeNamespacePart(attribute->uri, attribute->qName, elementKey);
        boost::shared_ptr<std::wstring> key = boost::make_shared<std::wstring>();
        key->reserve(part.size() + 1 + attribute->localName.size());
        key->append(part).append(L":").append(attribute->localName);
        (*map)[key] = boost::make_shared<std::wstring>(attribute->value);
    }
}

int NmcXMLUtil::GetAttributeByIndex(const boost::shared_ptr<NmcXMLAttributeMap>& map, unsigned int index,
                                    std::wstring& namespacePart, std::wstring& localName, std::wstring& value) const
{
    if (!map || index >= map->size())
        return 0;
    NmcXMLAttributeMap::const_iterator entry = map->begin();
    // The index counts in the map's own iteration order, which need not be that of the list it was
    // built from.
    std::advance(entry, index);
    SplitAttributeKey(*entry->first, namespacePart, localName);
    value = entry->second ? *entry->second : std::wstring();
    return 1;
}

void NmcXMLUtil::SplitAttributeKey(const std::wstring& key, std::wstring& namespacePart, std::wstring& localName)
{
    // The last colon is the separator, since the namespace part may hold colons itself:
    // "urn:x:item:id" splits into "urn:x:item" and "id".
    const size_t colon = key.rfind(L':');
    if (colon == std::wstring::npos) {
        namespacePart.clear();
        localName = key;
    } else {
        // assign rather than substr: the callers reuse the outputs, so their buffers stay.
        namespacePart.assign(key, 0, colon);
        localName.assign(key, colon + 1, std::wstring::npos);
    }
}

void NmcXMLUtil::GetElementNames(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                                 const wchar_t* qName, int qNameLength, std::wstring& outURI,
                                 std::wstring& outLocalName, std::wstring& outQName) const
{
    // assign rather than a copied temporary: callers that reuse the outputs keep their buffers.
    Assign(outURI, uri, uriLength);
    Assign(outLocalName, localName, localNameLength);
    Assign(outQName, qName, qNameLength);
    // The test needs outQName, so it follows the assignments. Replacing the URI here gives
    // elements the same fixed "av" that AttributeNamespacePart gives attributes.
    if (StartsWithAv(outQName))
        outURI.assign(L"av");
}

NmcOpStatus::nmcStatus NmcXMLUtil::ConvertHResult(HRESULT result) const
{
    if (SUCCEEDED(result))
        return NmcOpStatus::eSUCCESS;
    // This failure is singled out because the caller can cure it by initialising COM. Every other
    // one is reported as a syntax error, even the E_FAIL that a null input produces.
    if (result == CO_E_NOTINITIALIZED)
        return NmcOpStatus::eERR_COINITIALIZE_IS_NOT_CALLED;
    return NmcOpStatus::eERR_XML_SYNTAX_ERROR;
}

int NmcXMLUtil::OnParseError(HRESULT, nmcXMLParserErrorInfo*, int) const
{
    return 0;
}

void NmcXMLUtil::PrintElementStack(const NmcXMLElementStack& stack) const
{
    // Names are logged from the outermost element inwards, one log call for each.
    for (const std::wstring& name : stack)
        m_gLog.wLog(0, 0, L"/%ls", name.c_str());
}

HRESULT NmcXMLUtil::ParseBytes(const char* body, XMLRootElementBuilder* builder,
                               nmcXMLParserErrorInfo* record) const
{
    if (body == nullptr)
        return E_FAIL;
    // The body must be NUL-terminated; bytes after the first NUL are not parsed.
    const size_t length = strlen(body);
    return RunParse(builder, record, length,
                    [body, length](NmcSAXReader& reader) { return reader.parseBytes(body, length); });
}

HRESULT NmcXMLUtil::ParseText(const wchar_t* text, XMLRootElementBuilder* builder,
                              nmcXMLParserErrorInfo* record) const
{
    if (text == nullptr)
        return E_FAIL;
    // The length is in wide characters, not bytes, and is used both for the text reservation and
    // for the parse.
    const size_t length = wcslen(text);
    return RunParse(builder, record, length,
                    [text, length](NmcSAXReader& reader) { return reader.parseText(text, length); });
}
