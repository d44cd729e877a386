/*
 * Measures how fast NmcSOAPEnvelopeReader turns a large BrowseResponse into arguments, with expat
 * alone on the same bytes as the baseline. The gap between the two is what the reader adds to
 * plain XML parsing. Both benchmarks take their input from one body that is built on first use, so
 * building it stays outside the timed loops.
 */
#include <benchmark/benchmark.h>

#include <cstring>
#include <expat.h>
#include <string>

#include "NmcSOAPResponse.h"
#include "control/NmcSOAPEnvelopeBuilder.h"

namespace {

const int kItems = 2000;
const size_t kMaxBodyBytes = 1 << 20;

// A BrowseResponse as minidlna sends it: the Result is a DIDL-Lite document of
// kItems music tracks, escaped into the element's text, the whole just under 1 MiB.
const std::string& Body()
{
    // Built once and kept for the whole run, so both benchmarks parse identical bytes and the
    // c_str() pointer stays valid.
    static const std::string body = [] {
        std::string result =
            "&lt;DIDL-Lite xmlns:dc=\"http://purl.org/dc/elements/1.1/\" "
            "xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
            "xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
            "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\"&gt;\n";
        for (int i = 0; i < kItems; ++i) {
            // Starting at 100000 keeps every number at six digits (100000 to 101999), so all items
            // have the same length.
            const std::string n = std::to_string(100000 + i);
            result += "&lt;item id=\"64$1$" + n + "\" parentID=\"64$1\" restricted=\"1\"&gt;&lt;dc:title&gt;Track " + n +
                      "&lt;/dc:title&gt;&lt;upnp:class&gt;object.item.audioItem.musicTrack&lt;"
                      "/upnp:class&gt;&lt;dc:creator&gt;Artist One&lt;/dc:creator&gt;&lt;upnp:album&gt;Album A&lt;"
                      "/upnp:album&gt;&lt;res size=\"80362\" duration=\"0:00:10.031\" "
                      "protocolInfo=\"http-get:*:audio/mpeg:DLNA.ORG_PN=MP3;DLNA.ORG_OP=01;DLNA.ORG_CI=0;"
                      "DLNA.ORG_FLAGS=01700000000000000000000000000000\"&gt;http://10.99.0.10:8200/MediaItems/" +
                      n + ".mp3&lt;/res&gt;&lt;/item&gt;";
        }
        result += "&lt;/DIDL-Lite&gt;";
        std::string b =
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
            "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
            "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body><u:BrowseResponse "
            "xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\"><Result>";
        b += result;
        b += "</Result><NumberReturned>2000</NumberReturned><TotalMatches>2000</TotalMatches>"
             "<UpdateID>0</UpdateID></u:BrowseResponse></s:Body></s:Envelope>\r\n";
        return b;
    }();
    return body;
}

void BM_EnvelopeReader(benchmark::State& state)
{
    const std::string& body = Body();
    // SkipWithError does not return, but a state skipped before its loop runs no iterations, so
    // nothing is parsed in that case.
    if (body.size() >= kMaxBodyBytes)
        state.SkipWithError("body not under 1 MiB");
    nmcServiceType type;
    type.value = L"urn:schemas-upnp-org:service:ContentDirectory:1";
    type.simpleValue = L"ContentDirectory";
    type.version = L"1";
    NmcSOAPActionResponse response;
    response.SetResponseCode(L"200");
    response.SetServiceType(type);
    for (auto _ : state) {
        // The four arguments are Result, NumberReturned, TotalMatches and UpdateID. One response
        // object serves all passes, so the count has to be 4 again after each parse.
        if (NmcSOAPEnvelopeReader::Parse(body.c_str(), &response) != NmcOpStatus::eSUCCESS ||
            response.GetNumberOfArgument() != 4)
            state.SkipWithError("parse failed");
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
}

// The same bytes through expat alone, with handlers that touch every event and
// keep the text of the innermost element, as the reader must.
struct BareState {
    int depth = 0;
    std::string text;
    // Total length of the text kept at element ends. Handing it to DoNotOptimize gives the
    // handlers' work a visible result.
    size_t kept = 0;
};

// Clearing here drops text that stood before a child element, so only the innermost element's text
// survives to its end tag.
void XMLCALL BareStart(void* data, const XML_Char*, const XML_Char**)
{
    BareState& state = *static_cast<BareState*>(data);
    ++state.depth;
    state.text.clear();
}

void XMLCALL BareEnd(void* data, const XML_Char*)
{
    BareState& state = *static_cast<BareState*>(data);
    --state.depth;
    // For this body the outer elements add nothing, because their last child's end has already
    // cleared the text. The sum is the unescaped Result plus 4, 4 and 1 characters for the three
    // numbers.
    state.kept += state.text.size();
    state.text.clear();
}

// Expat may deliver one element's text in many pieces, for example around each &lt; in the Result,
// so the pieces are appended and not assigned.
void XMLCALL BareCharacters(void* data, const XML_Char* text, int length)
{
    static_cast<BareState*>(data)->text.append(text, static_cast<size_t>(length));
}

void BM_BareExpat(benchmark::State& state)
{
    const std::string& body = Body();
    for (auto _ : state) {
        BareState bare;
        // The separator stands between namespace URI and local name. Expat reports names in UTF-8,
        // where the byte 0xFF never occurs, so it cannot be mistaken for part of a name.
        XML_Parser parser = XML_ParserCreateNS(nullptr, '\xFF');
        // Adds the prefix as a third part of each prefixed name that has a namespace.
        XML_SetReturnNSTriplet(parser, XML_TRUE);
        XML_SetUserData(parser, &bare);
        XML_SetElementHandler(parser, BareStart, BareEnd);
        XML_SetCharacterDataHandler(parser, BareCharacters);
        if (XML_Parse(parser, body.data(), static_cast<int>(body.size()), XML_TRUE) != XML_STATUS_OK)
            state.SkipWithError("parse failed");
        // A parser that has been given its final buffer cannot take another document without a
        // reset, so each pass makes and frees its own, also after a failed parse.
        XML_ParserFree(parser);
        benchmark::DoNotOptimize(bare.kept);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(body.size()));
    state.counters["body_bytes"] = static_cast<double>(body.size());
}

BENCHMARK(BM_BareExpat)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_EnvelopeReader)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
