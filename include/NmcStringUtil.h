#ifndef NMC_STRING_UTIL_H
#define NMC_STRING_UTIL_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "NmcExport.h"
#include "NmcString.h"

// The fields of one comma-separated line.
struct NMC_EXPORT SU_CSV {
    NmcString value[20];
    uint32_t count;
    uint32_t max;
};

// The library's text helpers. The class keeps no state; the library calls it
// through the global m_gStringUtil, and applications may make their own.
class NMC_EXPORT NmcStringUtil {
public:
    enum xmlEscapeFlag {
        eESCAPE_MARKUP = 0,  // & < >
        eESCAPE_ALL = 1      // also " and '
    };

    NmcStringUtil();
    virtual ~NmcStringUtil();

    // Code-page conversions (0 is the system ANSI code page, 65001 UTF-8). They
    // return the length of the result without its terminator, or -1 with the
    // system's error text in the log, string outputs unchanged and pointer outputs
    // null. Buffers belong to the caller (ReleaseCharArray, or delete[] for wide).
    int ConvertFromUNICODE(unsigned int codePage, char** out, const wchar_t* text);
    int ConvertFromUNICODE(unsigned int codePage, std::string& out, const wchar_t* text);
    int ConvertToUNICODE(unsigned int codePage, wchar_t** out, const char* text);
    int ConvertToUNICODE(unsigned int codePage, NmcString& out, const char* text);
    int ConvertToUNICODE(unsigned int codePage, std::wstring& out, const char* text);

    // The system's text for an error number (errno); 1, or 0 with the fallback text.
    int GetErrorString(int errorCode, NmcString* out);
    // Writes that text to the global log; returns what GetErrorString returned.
    int PrintErrorString(int errorCode);

    // ASCII letters only; a null text gives an empty output. They return 1.
    int MakeUpper(std::string& out, const char* text);
    int MakeLower(std::string& out, const char* text);
    int MakeLower(std::wstring& out, const wchar_t* text);

    // The seconds of a Cache-Control max-age directive (name in any case, digits
    // up to the first other character); 1, or 0 when absent or malformed.
    int GetMaxAge(const std::string& headerValue, unsigned int* maxAge);

    // These return the new length of the text.
    unsigned int XMLEscape(std::wstring& text, xmlEscapeFlag flag);
    unsigned int XMLUnescape(std::wstring& text);
    unsigned int Replace(const std::wstring& replacement, const std::wstring& pattern, std::wstring& text);
    unsigned int Replace(const std::string& replacement, const std::string& pattern, std::string& text);

    // The parsers give 1, or 0 for malformed input with their outputs untouched
    // (Divide empties its outputs first).
    int IsNumericalHostname(const wchar_t* text);
    int IsUnsignedChar(const wchar_t* text);
    int Trim(std::wstring& text);
    int Divide(const wchar_t* text, wchar_t separator, std::wstring& left, std::wstring& right);
    int Divide(const char* text, char separator, std::string& left, std::string& right);
    int HexToUINT(const wchar_t* text, unsigned int* value);
    // H:M:S[.F] or S[.F]; the fraction is decimal seconds, read to milliseconds.
    int NPTToMilliSeconds(const char* text, long* milliseconds, unsigned int* hours, unsigned int* minutes,
                          unsigned int* seconds, unsigned int* fraction) const;
    // Values not in the content type keep what the caller stored.
    int ContentTypeToPCMProperty(const wchar_t* contentType, unsigned long* samplingRate,
                                 unsigned short* bitsPerSample, unsigned short* channels) const;

    // Returns the number of fields.
    unsigned int GetCommaSeparatedValue(const wchar_t* line, SU_CSV* record);
    // One record per line that is not a comment, then an end marker with count 0.
    int ReadCSVMatrix(const char* path, std::vector<SU_CSV>& matrix);
    // 1 with the whole file; 0 with the output untouched when it cannot be read.
    int ReadFile(const char* path, std::string& out);
    // Removes empty lines and lines beginning with ";" (lines end with CR LF); 1.
    int DeleteCommentAndBrankLine(std::string& text);

    // Objects on the library's heap for callers outside it.
    std::string* GetNewString();
    void ReleaseString(std::string* text);
    std::wstring* GetNewWString();
    void ReleaseWString(std::wstring* text);
    std::vector<SU_CSV>* GetNewCSVMatrix();
    void ReleaseCSVMatrix(std::vector<SU_CSV>* matrix);
    char* GetCharArray(const char* text);
    void ReleaseCharArray(char* array);
    void DeleteNewAndCopy(char** array, const char* text);

    // HTTP head parsing and the vendor header lines.

    // Writers of the vendor header lines: each appends its header line, ended by CR
    // LF, when its process-wide value calls for one, and returns 1 when it appended
    // a line, else 0. The 8-bit forms write the value in the ANSI code page (UTF-8).
    int AddAVVersionHeader(std::string& head);
    int AddAVVersionHeader(std::wstring& head);
    int AddAVPhysicalUnitInfoHeader(std::string& head);
    int AddAVPhysicalUnitInfoHeader(std::wstring& head);
    int AddInnerDevInfoHeader(std::string& head);
    int AddUserAgentHeader(std::wstring& head);

    // Splits the head of an HTTP response (or of an SSDP message) at the first empty
    // line: the status line into version, code and reason, each header line into the
    // map under its upper-cased name with its value trimmed (the last of repeated
    // names wins; the map is not emptied first). Every output may be null. 1 for a
    // complete head, 0 (nothing written) when the text holds no CR LF CR LF.
    int ParseHTTPResponseHeader(const char* text, std::string* version, std::string* code, std::string* reason,
                                std::map<std::string, std::string>* headers);
    // The value stored under the name in any case, or an empty text.
    std::string GetHeaderValue(const char* name, const std::map<std::string, std::string>* headers);
    // 1 when the map holds the name in any case, else 0.
    int IsValidHeader(const char* name, const std::map<std::string, std::string>* headers);
    std::map<std::string, std::string>* GetNewHTTPHeaderMap();
    void ReleaseHTTPHeaderMap(std::map<std::string, std::string>* headers);

private:
    // Appends name, value and CR LF when the vendor header object exists and has a
    // value (not empty, unless writeEmpty); 1 when it did. The value is read under
    // the object's creation lock, so that a concurrent removal cannot free it
    // mid-read, and the object is never created here.
    template <class HeaderValue, class Head>
    static int addHeaderLine(Head& head, const char* name, int writeEmpty);
    // The value stored under the upper-cased name, or null; a null name or map is
    // not found.
    const std::string* isValidHeader(const char* name, const std::map<std::string, std::string>* headers);
};

NMC_EXPORT extern NmcStringUtil m_gStringUtil;

#endif
