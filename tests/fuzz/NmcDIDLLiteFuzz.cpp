// The DIDL-Lite reader on wide text made from the fuzzer's bytes (read as UTF-8)
// into a fresh ContentDirectory's result list, then every count and getter of the
// list, every object it kept read back through the property getters, and each
// object with new properties written again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "NmcCDSBaseObject.h"
#include "NmcContentDirectory.h"
#include "NmcDIDLLiteParser.h"
#include "av/NmcAVLimits.h"
#include "av/NmcDIDLLiteWriter.h"
#include "platform/NmcCodePage.h"

namespace {

// A failed check calls abort, so the run stops on the input that caused it. The check does not
// depend on NDEBUG as assert does.
void Require(bool condition)
{
    if (!condition)
        abort();
}

// Plain names are mixed with malformed ones that have an empty part beside '@' or ':' or a second
// '@'. The order does not matter, but a leading '@' does: the read loop below applies another rule
// to those names.
const wchar_t* const kNames[] = {
    L"dc:title", L"upnp:class", L"res", L"res@protocolInfo", L"res@dlna:profileID", L"@id", L"@parentID",
    L"@av:x", L"av:X", L"desc@id", L"foo:bar", L"@", L":", L"dc:", L"res@", L"@:x", L"a@b@c",
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::wstring text;
    // The parser gets the text through c_str(), so a zero character in the input ends the document
    // there.
    NmcCodePageToWide(kNmcCodePageUtf8, reinterpret_cast<const char*>(data), size, text);
    NmcContentDirectory cds;
    const NmcOpStatus::nmcStatus status = NmcDIDLLiteParser().ParseUNICODE(&cds, text.c_str());
    Require(status == NmcOpStatus::eSUCCESS || status == NmcOpStatus::eERR_XML_SYNTAX_ERROR);
    unsigned int total = 0, items = 0, containers = 0;
    Require(cds.GetTotalNumberOfObjects(&total) == NmcOpStatus::eSUCCESS);
    Require(cds.GetNumberOfItems(&items) == NmcOpStatus::eSUCCESS);
    Require(cds.GetNumberOfContainers(&containers) == NmcOpStatus::eSUCCESS);
    // Each object must be counted once, as an item or as a container: 2 items and 1 container need
    // a total of 3.
    Require(total <= kNmcDIDLLiteMaxObjects && items + containers == total);
    // Items and containers by their own index, up to one past the last of each and
    // one past all.
    for (unsigned int i = 0; i <= total + 1; ++i) {
        NmcCDSBaseObject copied;
        const NmcOpStatus::nmcStatus item = cds.GetItem(i, &copied);
        const NmcOpStatus::nmcStatus container = cds.GetContainer(i, &copied);
        // With 2 items and 1 container, item index 2 or 3 must fail with whatever status, while
        // index 4 is past the total and must give the index error.
        Require(i > total ? item == NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX
                          : (item == NmcOpStatus::eSUCCESS) == (i < items));
        Require(i > total ? container == NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX
                          : (container == NmcOpStatus::eSUCCESS) == (i < containers));
    }
    for (unsigned int i = 0; i <= total; ++i) {
        NmcCDSBaseObject object;
        const NmcOpStatus::nmcStatus got = cds.GetObjectA(i, &object);
        Require((got == NmcOpStatus::eSUCCESS) == (i < total));
        // Index total is asked only for its error. The loop ends here because there is no object
        // to read.
        if (i == total) {
            Require(got == NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX);
            break;
        }
        // The start value is set so that the check on the type reads a defined value even if the
        // call writes nothing.
        NmcCDSBaseObject::nmcCdsHolderType type = static_cast<NmcCDSBaseObject::nmcCdsHolderType>(7);
        Require(object.IsItemOrContainer(&type) == NmcOpStatus::eSUCCESS);
        Require(type == NmcCDSBaseObject::eITEM || type == NmcCDSBaseObject::eCONTAINER);
        unsigned int elements = 0;
        Require(object.GetTotalNumberOfElements(&elements) == NmcOpStatus::eSUCCESS);
        Require(elements <= kNmcDIDLLiteMaxChildElements);
        for (const wchar_t* name : kNames) {
            unsigned int count = 0;
            const NmcOpStatus::nmcStatus counted = object.GetNumberOfProperty(name, &count);
            // A failed count must leave 0, so the loop below then runs once, at index 0.
            Require(counted == NmcOpStatus::eSUCCESS || count == 0);
            for (unsigned int index = 0; index <= count; ++index) {
                NmcString value;
                unsigned int elementIndex = 0;
                const NmcOpStatus::nmcStatus read = object.GetPropertyValue(name, index, &value);
                // The condition groups as (index < count or leading '@'). If "res" has a count of
                // 2, indexes 0 and 1 must read with the same status as the count, and index 2 must
                // fail. A name that starts with '@' must give the status of its count at each
                // index tried, even one past the count.
                Require(index < count || name[0] == L'@' ? read == counted : read != NmcOpStatus::eSUCCESS);
                if (object.GetElementIndexByPropertyName(name, index, &elementIndex) == NmcOpStatus::eSUCCESS)
                    Require(elementIndex < elements);
            }
        }
        // The values read become new properties of an object that is written.
        NmcString title;
        // An object without a title is not written.
        if (object.GetPropertyValue(L"dc:title", 0, &title) == NmcOpStatus::eSUCCESS) {
            Require(object.SetNewPropertyAndValue(L"dc:title", title.c_str()) == NmcOpStatus::eSUCCESS);
            // The title also serves as a property name, so it can be text that the writer has to
            // refuse. That is why an invalid parameter is accepted below.
            Require(object.SetNewPropertyAndValue(title.c_str(), title.c_str()) == NmcOpStatus::eSUCCESS);
            std::wstring document;
            const NmcOpStatus::nmcStatus written = makeDIDLLite(&object, document);
            Require(written == NmcOpStatus::eSUCCESS || written == NmcOpStatus::eERR_INVALID_PARAM);
            // Success needs a non-empty document and a refusal an empty one, so partial output
            // fails the check.
            Require((written == NmcOpStatus::eSUCCESS) != document.empty());
        }
    }
    return 0;
}
