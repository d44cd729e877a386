/*
 * Times two ways of parsing one generated DIDL-Lite document of 10000 items, so the cost
 * NmcXMLUtil adds can be read against bare expat. Document() builds the text once and both
 * benchmarks share it. BM_Adapter feeds it through ParseBytes into a DIDLBuilder, which matches
 * element paths and keeps strings; BM_BareExpat feeds the same bytes to expat with handlers that
 * only count. Both report bytes per second from the document's size, which makes the two rates
 * comparable.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <expat.h>
#include <string>

#include "foundation/NmcXMLUtil.h"
#include "foundation/XMLRootElementBuilder.h"
#include "platform/NmcCom.h"

namespace {

const int kItems = 10000;

// A ContentDirectory Browse result of kItems music tracks, about 5 MB.
const std::string& Document()
{
    // Built on the first call and kept for the whole run. Each benchmark calls Document() before
    // its timing loop, so generating the text is never measured.
    static const std::string document = [] {
        std::string d =
            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
            "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
            "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
            "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\" xmlns:av=\"urn:schemas-sony-com:av\">\n";
        for (int i = 0; i < kItems; ++i) {
            const std::string n = std::to_string(i);
            // Artists and albums repeat with different periods: item 500 gets Artist 15 and Album
            // 0. The entity in the title and the two-byte UTF-8 character in the genre make the
            // parsers do more than copy ASCII.
            d += "<item id=\"64$1$" + n + "\" parentID=\"64$1\" restricted=\"1\">"
                 "<dc:title>Track number " + n + " &amp; friends</dc:title>"
                 "<upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                 "<dc:creator>Artist " + std::to_string(i % 97) + "</dc:creator>"
                 "<upnp:album>Album " + std::to_string(i % 500) + "</upnp:album>"
                 "<upnp:genre>Gen\xC3\xA9ral</upnp:genre>"
                 "<res size=\"" + std::to_string(3000000 + i) + "\" duration=\"0:04:12.000\" bitrate=\"16000\" "
                                  "protocolInfo=\"http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
                 "DLNA.ORG_FLAGS=01700000000000000000000000000000\">http://192.0.2.10:8200/MediaItems/" + n +
                 ".mp3</res>"
                 "</item>\n";
        }
        d += "</DIDL-Lite>\n";
        return d;
    }();
    return document;
}

// Keeps what a DIDL-Lite reader would: the item's attributes, title and resource.
class DIDLBuilder : public XMLRootElementBuilder {
public:
    HRESULT StartDocument() override
    {
        m_items = 0;
        return S_OK;
    }
    HRESULT EndDocument() override { return S_OK; }
    HRESULT StartElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                         const NmcSAXAttributes* attributes, const NmcXMLElementStack& stack, int* skip) override
    {
        *skip = 0;
        // The path has to match once per item, since BM_Adapter compares the count with kItems; a
        // parse that succeeds but misses items is reported as an error.
        if (m_xmlUtil.MatchPath(L"/DIDL-Lite/item", stack)) {
            ++m_items;
            m_attributes.clear();
            m_xmlUtil.GetAttributes(attributes, m_attributes);
        }
        return S_OK;
    }
    HRESULT EndElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                       const NmcXMLElementStack& stack, const wchar_t* text) override
    {
        // The paths name elements without the prefix the document writes (dc:title). Assigning
        // copies the text, and each item overwrites the last.
        if (m_xmlUtil.MatchPath(L"/DIDL-Lite/item/title", stack))
            m_title = text;
        else if (m_xmlUtil.MatchPath(L"/DIDL-Lite/item/res", stack))
            m_resource = text;
        return S_OK;
    }

    int m_items = 0;
    NmcXMLAttributeList m_attributes;
    std::wstring m_title;
    std::wstring m_resource;
};

void BM_Adapter(benchmark::State& state)
{
    const std::string& document = Document();
    CoInitialize(nullptr);
    NmcXMLUtil util;
    for (auto _ : state) {
        // A fresh builder per pass, so its string allocations are part of the measured time.
        DIDLBuilder builder;
        nmcXMLParserErrorInfo record;
        if (FAILED(util.ParseBytes(document.c_str(), &builder, &record)) || builder.m_items != kItems)
            state.SkipWithError("parse failed");
        benchmark::DoNotOptimize(builder.m_resource.data());
    }
    CoUninitialize();
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}

// The same bytes through expat alone, with handlers that touch every event.
struct BareCounts {
    int depth = 0;
    int elements = 0;
    size_t text = 0;
};

void XMLCALL BareStart(void* data, const XML_Char*, const XML_Char** attributes)
{
    BareCounts& counts = *static_cast<BareCounts*>(data);
    ++counts.depth;
    ++counts.elements;
    // expat passes names and values alternately, ended by a null pointer, hence the step of 2.
    // Item 0 adds 6 + 4 + 1 = 11 bytes here for its id, parentID and restricted values.
    for (int i = 0; attributes[i] != nullptr; i += 2)
        counts.text += strlen(attributes[i + 1]);
}

void XMLCALL BareEnd(void* data, const XML_Char*)
{
    --static_cast<BareCounts*>(data)->depth;
}

void XMLCALL BareCharacters(void* data, const XML_Char*, int length)
{
    // The text is not null-terminated and one element's text may arrive in several calls, so only
    // the given lengths are summed.
    static_cast<BareCounts*>(data)->text += static_cast<size_t>(length);
}

void BM_BareExpat(benchmark::State& state)
{
    const std::string& document = Document();
    for (auto _ : state) {
        BareCounts counts;
        // The separator joins namespace URI, local name and prefix; the byte 0xFF never occurs in
        // UTF-8, so it cannot be mistaken for part of a name. Creating and freeing the parser is
        // timed too.
        XML_Parser parser = XML_ParserCreateNS(nullptr, '\xFF');
        XML_SetReturnNSTriplet(parser, XML_TRUE);
        XML_SetUserData(parser, &counts);
        XML_SetElementHandler(parser, BareStart, BareEnd);
        XML_SetCharacterDataHandler(parser, BareCharacters);
        if (XML_Parse(parser, document.data(), static_cast<int>(document.size()), XML_TRUE) != XML_STATUS_OK)
            state.SkipWithError("parse failed");
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(counts.text);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
    state.counters["document_bytes"] = static_cast<double>(document.size());
}

BENCHMARK(BM_BareExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Adapter)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
