/*
 * Times property reads by name against plain map look-ups over one shared, read-only corpus.
 * TheCorpus builds it on first use, giving every object and its partner map the same values, and
 * both benchmarks then walk the entries in the same order. Each counts its hits and checks the
 * total after the loop, so a miss becomes an error and not a faster figure.
 */
#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

#include "NmcCDSBaseObject.h"
#include "av/NmcCDSBaseObjectImpl.h"

// GetPropertyValue against the floor of what it does: a std::map look-up of the
// same stored key. Each object holds ten values for each of the six property-name
// forms; each pass reads all sixty from every object.

namespace {

const int kObjects = 10000;
const int kNamesPerForm = 10;

typedef std::map<std::wstring, std::wstring> Flat;

// objects[o] pairs with flat[o], and names[k] with keys[k]; the benchmarks compare like with like
// only while these pairs stay in step.
struct Corpus {
    std::vector<NmcCDSBaseObject> objects;
    std::vector<Flat> flat;              // the same contents under the stored keys
    std::vector<std::wstring> names;     // the property names read
    std::vector<std::wstring> keys;      // their stored keys, in the same order
};

const Corpus& TheCorpus()
{
    // The lambda runs once, on the first call. Both benchmarks call this before their timed loop,
    // so building the corpus is not measured.
    static const Corpus corpus = [] {
        const std::wstring didl = kNmcDIDLLiteNamespace;
        const std::wstring upnp = kNmcUPnPMetadataNamespace;
        const std::wstring dlna = kNmcDLNAMetadataNamespace;
        Corpus c;
        for (int n = 0; n < kNamesPerForm; ++n) {
            const std::wstring i = std::to_wstring(n);
            c.names.push_back(L"e" + i);
            c.keys.push_back(didl + L":e" + i);
            c.names.push_back(L"upnp:u" + i);
            c.keys.push_back(upnp + L":u" + i);
            c.names.push_back(L"@a" + i);
            // A bare "@a3" means an attribute of the object itself, so its key carries the item
            // element that SetHolderType(eITEM) and addAttrOfObject set up below.
            c.keys.push_back(didl + L":item:a" + i);
            c.names.push_back(L"@av:b" + i);
            c.keys.push_back(L"av:b" + i);
            c.names.push_back(L"e" + i + L"@x");
            // The key of a child's attribute is the child's key, a newline, then the attribute's
            // key. For n = 3, "e3@x" has no prefix on x, so x is qualified by its element as
            // didl:e3:x; in the dlna form below, the namespace takes that place.
            c.keys.push_back(didl + L":e" + i + L"\n" + didl + L":e" + i + L":x");
            c.names.push_back(L"upnp:u" + i + L"@dlna:p");
            c.keys.push_back(upnp + L":u" + i + L"\n" + dlna + L":p");
        }
        c.objects.resize(kObjects);
        c.flat.resize(kObjects);
        for (int o = 0; o < kObjects; ++o) {
            NmcCDSBaseObject& object = c.objects[o];
            Flat& flat = c.flat[o];
            (void)object.SetHolderType(NmcCDSBaseObject::eITEM);  // always eSUCCESS
            NmcCDSBaseObjectImpl& impl = *NmcCDSBaseObjectImpl::Of(object);
            const std::wstring value = L"value " + std::to_wstring(o);
            // The order matters: addAttrOfChildElement(dlna, L"p") names no element, so each
            // attribute must directly follow the child it belongs to.
            for (int n = 0; n < kNamesPerForm; ++n) {
                const std::wstring i = std::to_wstring(n);
                // The reader's statuses cannot fail for these non-empty names.
                (void)impl.addAttrOfObject(didl + L":item", L"a" + i, value);
                (void)impl.addAttrOfObject(L"av", L"b" + i, value);
                (void)impl.addChildElement(didl, L"e" + i, value);
                (void)impl.addAttrOfChildElement(didl + L":e" + i, L"x", value);
                (void)impl.addChildElement(upnp, L"u" + i, value);
                (void)impl.addAttrOfChildElement(dlna, L"p", value);
            }
            for (const std::wstring& key : c.keys)
                flat[key] = value;
        }
        return c;
    }();
    return corpus;
}

void BM_GetPropertyValue(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    NmcString value;
    size_t found = 0;
    for (auto _ : state) {
        for (const NmcCDSBaseObject& object : corpus.objects) {
            for (const std::wstring& name : corpus.names)
                found += object.GetPropertyValue(name.c_str(), 0, &value) == NmcOpStatus::eSUCCESS;
        }
    }
    // Each pass must find 10,000 objects times 60 names, or 600,000 properties.
    if (found != state.iterations() * corpus.objects.size() * corpus.names.size())
        state.SkipWithError("a property was not found");
    state.SetItemsProcessed(static_cast<int64_t>(found));
}

void BM_StdMapLookup(benchmark::State& state)
{
    const Corpus& corpus = TheCorpus();
    NmcString value;
    size_t found = 0;
    for (auto _ : state) {
        for (const Flat& flat : corpus.flat) {
            for (const std::wstring& key : corpus.keys) {
                const Flat::const_iterator entry = flat.find(key);
                if (entry != flat.end()) {
                    // Copied into an NmcString, the type GetPropertyValue fills, so both loops pay
                    // for handing over the text.
                    value = entry->second.c_str();
                    ++found;
                }
            }
        }
    }
    if (found != state.iterations() * corpus.flat.size() * corpus.keys.size())
        state.SkipWithError("a key was not found");
    state.SetItemsProcessed(static_cast<int64_t>(found));
}

BENCHMARK(BM_GetPropertyValue)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StdMapLookup)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
