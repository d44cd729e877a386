// A Browse of a 10,000-item container in pages of 200 through NmcContentDirectory,
// end to end against a loopback fake server (the action, the envelope, the
// DIDL-Lite reader into the result list); beside it, bare expat parsing the same
// Result documents with namespaces on and no handlers, and bare expat reading
// each SOAP answer's body and then its Result: the least any reader of these
// answers must spend. All count the bytes of the DIDL-Lite documents (UTF-8).

#include <benchmark/benchmark.h>

#include <expat.h>

#include <string>
#include <vector>

#include "NmcContentDirectory.h"
#include "NmcDIDLLiteParser.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcFakeSOAPDevice.h"

namespace {

const char kCDS[] = "ContentDirectory";
const unsigned int kItems = 10000;
const unsigned int kPage = 200;

// One page of items as a media server writes them.
std::string Page(unsigned int first)
{
    std::string didl =
        "<DIDL-Lite xmlns=\"urn:schemas-upnp-org:metadata-1-0/DIDL-Lite/\" "
        "xmlns:dc=\"http://purl.org/dc/elements/1.1/\" xmlns:upnp=\"urn:schemas-upnp-org:metadata-1-0/upnp/\" "
        "xmlns:dlna=\"urn:schemas-dlna-org:metadata-1-0/\">";
    for (unsigned int i = first; i < first + kPage; ++i) {
        const std::string n = std::to_string(i);
        didl += "<item id=\"64$" + n + "\" parentID=\"64\" restricted=\"1\"><dc:title>Track " + n +
                " &amp; friends</dc:title><upnp:class>object.item.audioItem.musicTrack</upnp:class>"
                "<dc:creator>Artist One</dc:creator><upnp:artist>Artist One</upnp:artist><upnp:album>Album A"
                "</upnp:album><upnp:originalTrackNumber>" +
                n + "</upnp:originalTrackNumber><res size=\"80362\" duration=\"0:00:10.000\" bitrate=\"8000\" "
                    "sampleFrequency=\"44100\" nrAudioChannels=\"1\" protocolInfo=\"http-get:*:audio/mpeg:"
                    "DLNA.ORG_PN=MP3;DLNA.ORG_OP=01;DLNA.ORG_CI=0;DLNA.ORG_FLAGS=01700000000000000000000000000000\">"
                    "http://10.99.0.10:8200/MediaItems/" +
                n + ".mp3</res></item>";
    }
    return didl + "</DIDL-Lite>";
}

struct Pages {
    Pages()
    {
        for (unsigned int first = 0; first < kItems; first += kPage) {
            documents.push_back(Page(first));
            answers.push_back(NmcFakeSOAPDevice::Answer(kCDS, "Browse",
                                                        {{"Result", documents.back()},
                                                         {"NumberReturned", std::to_string(kPage)},
                                                         {"TotalMatches", std::to_string(kItems)},
                                                         {"UpdateID", "1"}}));
            const std::string& answer = answers.back().bytes;
            bodies.push_back(answer.substr(answer.find("\r\n\r\n") + 4));
            bytes += documents.back().size();
        }
    }

    std::vector<std::string> documents;
    std::vector<std::string> bodies;  // the answers' SOAP envelopes
    std::vector<NmcTestHTTPResponse> answers;
    size_t bytes = 0;
};

const Pages& SharedPages()
{
    static Pages pages;
    return pages;
}

void BM_BrowseEndToEnd(benchmark::State& state)
{
    const Pages& pages = SharedPages();
    NmcFakeSOAPDevice device({kCDS});
    if (!device.Ready()) {
        state.SkipWithError("no device");
        return;
    }
    NmcContentDirectory cds(NmcFakeSOAPDevice::kUDN, NmcFakeSOAPDevice::ServiceId(kCDS).c_str());
    for (auto _ : state) {
        state.PauseTiming();
        device.Script(kCDS, pages.answers);
        state.ResumeTiming();
        unsigned int read = 0;
        for (unsigned int first = 0; first < kItems; first += kPage) {
            unsigned int returned = 0, total = 0, update = 0, count = 0;
            if (cds.Browse(L"64", L"BrowseDirectChildren", L"*", first, kPage, L"", &returned, &total, &update) !=
                    NmcOpStatus::eSUCCESS ||
                cds.GetNumberOfItems(&count) != NmcOpStatus::eSUCCESS) {
                state.SkipWithError("Browse failed");
                return;
            }
            read += count;
        }
        if (read != kItems) {
            state.SkipWithError("items missing");
            return;
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages.bytes));
}

// Parses the document with namespaces on and no handlers.
bool ExpatParses(const std::string& document)
{
    XML_Parser parser = XML_ParserCreateNS(nullptr, ' ');
    const XML_Status status = XML_Parse(parser, document.data(), static_cast<int>(document.size()), 1);
    XML_ParserFree(parser);
    return status == XML_STATUS_OK;
}

// withEnvelope: each answer's body before its Result.
void BM_BareExpat(benchmark::State& state, bool withEnvelope)
{
    const Pages& pages = SharedPages();
    for (auto _ : state) {
        for (size_t page = 0; page < pages.documents.size(); ++page) {
            if ((withEnvelope && !ExpatParses(pages.bodies[page])) || !ExpatParses(pages.documents[page])) {
                state.SkipWithError("expat failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages.bytes));
}

// The DIDL-Lite reader alone on the same documents as wide text, into a fresh
// ContentDirectory's result list: what the end-to-end figure spends outside the
// action and its envelope.
void BM_DIDLLiteReader(benchmark::State& state)
{
    const Pages& pages = SharedPages();
    std::vector<std::wstring> texts;
    for (const std::string& document : pages.documents)
        texts.push_back(NmcWide(document));
    for (auto _ : state) {
        for (const std::wstring& text : texts) {
            NmcContentDirectory cds;
            if (NmcDIDLLiteParser().ParseUNICODE(&cds, text.c_str()) != NmcOpStatus::eSUCCESS) {
                state.SkipWithError("reader failed");
                return;
            }
        }
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * kItems);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * pages.bytes));
}

BENCHMARK(BM_BrowseEndToEnd)->Unit(benchmark::kMillisecond)->MinTime(3.0);
BENCHMARK(BM_DIDLLiteReader)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BareExpat, Result, false)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK_CAPTURE(BM_BareExpat, EnvelopeAndResult, true)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace

BENCHMARK_MAIN();
