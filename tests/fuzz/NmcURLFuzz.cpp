#include <arpa/inet.h>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <boost/make_shared.hpp>

#include "NmcFuzzOfflineLookup.h"
#include "NmcURL.h"

// Input: a flag byte (bit 0: resolve host names, bit 1: give the texts as wide text,
// one character per byte), then up to three texts separated by NUL bytes: a URL, a
// base URL and a reference or part.

namespace {

const boost::shared_ptr<NmcFuzzOfflineLookup> g_lookup = boost::make_shared<NmcFuzzOfflineLookup>();

bool IsControl(wchar_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// What every URL must hold whatever it was given: the query is the part of the path
// after its first "?", and no part that goes into a request has a control character.
void Check(const NmcURL& url)
{
    const std::wstring path = url.GetPath().c_str();
    const size_t question = path.find(L'?');
    const std::wstring query = question == std::wstring::npos ? std::wstring() : path.substr(question + 1);
    if (query != url.GetQueryString().c_str())
        __builtin_trap();
    for (const NmcString* part : {&url.GetValue(), &url.GetHostname(), &url.GetPort(), &url.GetPath()}) {
        for (const wchar_t* c = part->c_str(); *c != L'\0'; ++c) {
            if (IsControl(*c))
                __builtin_trap();
        }
    }
    url.GetCharValue();
    url.GetCharProtocol();
    url.GetCharHostname();
    url.GetCharPort();
    url.GetCharPath();
    url.GetCharQuery();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    NmcHostLookup::Replace(g_lookup);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const int resolve = data[0] & 1;
    const bool wide = (data[0] & 2) != 0;
    std::vector<std::string> texts(3);
    size_t index = 0;
    for (size_t i = 1; i < size; ++i) {
        if (data[i] == 0 && index < 2)
            ++index;
        else
            texts[index] += static_cast<char>(data[i]);
    }
    std::vector<std::wstring> wideTexts;
    for (const std::string& text : texts)
        wideTexts.emplace_back(text.begin(), text.end());

    NmcURL url;
    NmcURL base;
    if (wide) {
        url.Set(wideTexts[0].c_str(), resolve);
        base.Set(wideTexts[1].c_str(), resolve);
    } else {
        url.Set(texts[0].c_str(), resolve);
        base.Set(texts[1].c_str(), resolve);
    }
    Check(url);
    Check(base);

    NmcURL resolved(url);
    resolved.AddURLBaseToThis(&base);
    Check(resolved);
    resolved.AppendPath(wideTexts[2].c_str());
    Check(resolved);

    NmcURL parts;
    parts = base;
    if (wide) {
        parts.SetPath(wideTexts[2].c_str());
        parts.SetHostname(wideTexts[2].c_str(), resolve);
        parts.SetPort(wideTexts[2].c_str());
    } else {
        parts.SetPath(texts[2].c_str());
        parts.SetHostname(texts[2].c_str(), resolve);
        parts.SetPort(texts[2].c_str());
    }
    parts.FormalizeValue();
    Check(parts);

    url.CompareIPAddress(resolved);
    parts.CompareIPAddress(base.GetSockAddrIn().sin_addr);
    return 0;
}
