// The library's code-page conversions beside plain iconv on the same text.
// The iconv figures keep one descriptor open for the whole run and convert into a
// buffer made beforehand, which is the best iconv can do; the library's
// conversions allocate their result on every call, as their callers need.

#include <benchmark/benchmark.h>

#include <iconv.h>
#include <string>
#include <vector>

#include "NmcStringUtil.h"

namespace {

const size_t kTextCharacters = 4096;

std::wstring Repeat(const std::wstring& piece)
{
    std::wstring text;
    while (text.size() + piece.size() <= kTextCharacters)
        text += piece;
    return text;
}

// A DIDL-Lite fragment: markup and English with the odd accented title.
const std::wstring& AsciiText()
{
    static const std::wstring text = Repeat(
        L"<item id=\"64$1$2\" parentID=\"64$1\" restricted=\"1\"><dc:title>Caf\u00E9 del Mar</dc:title>"
        L"<upnp:class>object.item.audioItem.musicTrack</upnp:class></item>\n");
    return text;
}

// Japanese, accented Latin and a character outside the BMP.
const std::wstring& MixedText()
{
    static const std::wstring text =
        Repeat(L"\u65E5\u672C\u8A9E\u306E\u66F2\u540D \u00C9t\u00E9 \u00FCber \u20AC5 \U0001F3B5 ");
    return text;
}

// Western European text that code page 1252 holds whole.
const std::wstring& WesternText()
{
    static const std::wstring text = Repeat(L"Ann\u00E9e \u00E0 Z\u00FCrich, \u20AC12 \u2014 na\u00EFve ");
    return text;
}

void CountBytes(benchmark::State& state, const std::wstring& text)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * text.size() * sizeof(wchar_t)));
}

void NmcFromWide(benchmark::State& state, unsigned int codePage, const std::wstring& text)
{
    std::string out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m_gStringUtil.ConvertFromUNICODE(codePage, out, text.c_str()));
        benchmark::ClobberMemory();
    }
    CountBytes(state, text);
}

void NmcToWide(benchmark::State& state, unsigned int codePage, const std::wstring& text)
{
    std::string bytes;
    m_gStringUtil.ConvertFromUNICODE(codePage, bytes, text.c_str());
    std::wstring out;
    for (auto _ : state) {
        benchmark::DoNotOptimize(m_gStringUtil.ConvertToUNICODE(codePage, out, bytes.c_str()));
        benchmark::ClobberMemory();
    }
    CountBytes(state, text);
}

// Converts input into output (sized beforehand) with an open descriptor; the
// number of bytes written, or -1.
long IconvOnce(iconv_t cd, const std::string& input, std::vector<char>& output)
{
    iconv(cd, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(input.data());
    size_t inLeft = input.size();
    char* out = output.data();
    size_t outLeft = output.size();
    if (iconv(cd, &in, &inLeft, &out, &outLeft) == static_cast<size_t>(-1))
        return -1;
    return static_cast<long>(output.size() - outLeft);
}

void Iconv(benchmark::State& state, const char* to, const char* from, const std::string& input,
           size_t outputSize, const std::wstring& text)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open failed");
        return;
    }
    std::vector<char> output(outputSize);
    if (IconvOnce(cd, input, output) < 0)
        state.SkipWithError("iconv failed");
    for (auto _ : state) {
        benchmark::DoNotOptimize(IconvOnce(cd, input, output));
        benchmark::ClobberMemory();
    }
    iconv_close(cd);
    CountBytes(state, text);
}

std::string WideBytes(const std::wstring& text)
{
    return std::string(reinterpret_cast<const char*>(text.data()), text.size() * sizeof(wchar_t));
}

std::string Encoded(unsigned int codePage, const std::wstring& text)
{
    std::string bytes;
    m_gStringUtil.ConvertFromUNICODE(codePage, bytes, text.c_str());
    return bytes;
}

void IconvFromWide(benchmark::State& state, const char* codeSet, const std::wstring& text)
{
    Iconv(state, codeSet, "WCHAR_T", WideBytes(text), text.size() * 4, text);
}

void IconvToWide(benchmark::State& state, const char* codeSet, unsigned int codePage, const std::wstring& text)
{
    Iconv(state, "WCHAR_T", codeSet, Encoded(codePage, text), text.size() * sizeof(wchar_t), text);
}

void BM_Nmc_WideToUtf8_Ascii(benchmark::State& state) { NmcFromWide(state, 65001, AsciiText()); }
void BM_Iconv_WideToUtf8_Ascii(benchmark::State& state) { IconvFromWide(state, "UTF-8", AsciiText()); }
void BM_Nmc_Utf8ToWide_Ascii(benchmark::State& state) { NmcToWide(state, 65001, AsciiText()); }
void BM_Iconv_Utf8ToWide_Ascii(benchmark::State& state) { IconvToWide(state, "UTF-8", 65001, AsciiText()); }

void BM_Nmc_WideToUtf8_Mixed(benchmark::State& state) { NmcFromWide(state, 65001, MixedText()); }
void BM_Iconv_WideToUtf8_Mixed(benchmark::State& state) { IconvFromWide(state, "UTF-8", MixedText()); }
void BM_Nmc_Utf8ToWide_Mixed(benchmark::State& state) { NmcToWide(state, 65001, MixedText()); }
void BM_Iconv_Utf8ToWide_Mixed(benchmark::State& state) { IconvToWide(state, "UTF-8", 65001, MixedText()); }

// Code page 1252 goes through iconv inside the library too, opened per call.
void BM_Nmc_WideTo1252(benchmark::State& state) { NmcFromWide(state, 1252, WesternText()); }
void BM_Iconv_WideTo1252(benchmark::State& state) { IconvFromWide(state, "CP1252", WesternText()); }
void BM_Nmc_1252ToWide(benchmark::State& state) { NmcToWide(state, 1252, WesternText()); }
void BM_Iconv_1252ToWide(benchmark::State& state) { IconvToWide(state, "CP1252", 1252, WesternText()); }

BENCHMARK(BM_Nmc_WideToUtf8_Ascii);
BENCHMARK(BM_Iconv_WideToUtf8_Ascii);
BENCHMARK(BM_Nmc_Utf8ToWide_Ascii);
BENCHMARK(BM_Iconv_Utf8ToWide_Ascii);
BENCHMARK(BM_Nmc_WideToUtf8_Mixed);
BENCHMARK(BM_Iconv_WideToUtf8_Mixed);
BENCHMARK(BM_Nmc_Utf8ToWide_Mixed);
BENCHMARK(BM_Iconv_Utf8ToWide_Mixed);
BENCHMARK(BM_Nmc_WideTo1252);
BENCHMARK(BM_Iconv_WideTo1252);
BENCHMARK(BM_Nmc_1252ToWide);
BENCHMARK(BM_Iconv_1252ToWide);

}  // namespace

BENCHMARK_MAIN();
