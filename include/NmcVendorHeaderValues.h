#ifndef NMC_VENDOR_HEADER_VALUES_H
#define NMC_VENDOR_HEADER_VALUES_H

#include <string>

#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcSingleton.h"
#include "NmcString.h"
#include "NmcSync.h"

class NmcDeviceManagerImpl;
class NmcStringUtil;
class NmcVendorHeaderValuesTest;

// The values of the vendor's extra request header lines, one process-wide object
// per header. The application sets them; NmcStringUtil's writers append the lines
// to every request, reading each object under its m_syncSingleton without creating
// it. The device manager removes them when it is destroyed; a later GetInstance
// creates a fresh, empty one.
//
// A header line ends at CR LF, so a value holding CR or LF is refused with
// eERR_INVALID_PARAM: text handed to a setter can never add a line to a request.

// "X-AV-Client-Info": the client's AV version.
class NMC_EXPORT NmcAVVersion : public NmcSingleton<NmcAVVersion> {
public:
    // eERR_POINTER_IS_NULL; eERR_STRING_TOO_LONG when the whole line would exceed
    // 128 characters; eERR_INVALID_PARAM for CR or LF. On failure the old value stays.
    NmcOpStatus::nmcStatus SetHeaderValue(const wchar_t* value);
    // The value, empty when none was set.
    NmcOpStatus::nmcStatus GetHeaderValue(NmcString* value) const;

private:
    friend class NmcSingleton<NmcAVVersion>;
    friend class NmcDeviceManagerImpl;
    friend class NmcStringUtil;
    friend class NmcVendorHeaderValuesTest;
    using NmcSingleton<NmcAVVersion>::RemoveInstance;

    NmcAVVersion();
    virtual ~NmcAVVersion();
    NmcAVVersion(const NmcAVVersion&) = delete;
    NmcAVVersion& operator=(const NmcAVVersion&) = delete;

    // Guards m_value.
    mutable NmcCriticalSection m_sync;
    NmcString m_value;
};

// "X-AV-Physical-Unit-Info": the physical unit the client runs on, as a pa text
// and a pl text folded into one value.
class NMC_EXPORT NmcAVPhysicalUnitInfo : public NmcSingleton<NmcAVPhysicalUnitInfo> {
public:
    // Either text may be null. The value becomes pa="<pa>";pl=<Base64 of pl>; with
    // the UTF-8 of pa escaped (backslash and double quote get a backslash) and each
    // part present only when its text is not empty. eERR_STRING_TOO_LONG when the
    // value exceeds 485 bytes, eERR_INVALID_PARAM for CR or LF in pa; on failure
    // the object is left without a value.
    NmcOpStatus::nmcStatus SetHeaderValue(const wchar_t* pa, const wchar_t* pl);
    NmcOpStatus::nmcStatus GetHeaderValue(NmcString* value) const;

private:
    friend class NmcSingleton<NmcAVPhysicalUnitInfo>;
    friend class NmcDeviceManagerImpl;
    friend class NmcStringUtil;
    friend class NmcVendorHeaderValuesTest;
    using NmcSingleton<NmcAVPhysicalUnitInfo>::RemoveInstance;

    NmcAVPhysicalUnitInfo();
    virtual ~NmcAVPhysicalUnitInfo();
    NmcAVPhysicalUnitInfo(const NmcAVPhysicalUnitInfo&) = delete;
    NmcAVPhysicalUnitInfo& operator=(const NmcAVPhysicalUnitInfo&) = delete;

    // Guards the three fields below.
    mutable NmcCriticalSection m_sync;
    // The folded value in UTF-8; empty unless the last set succeeded.
    std::string m_value;
    // The pa text in UTF-8 with its escapes.
    std::string m_pa;
    // The Base64 form of the pl text's UTF-8.
    std::string m_pl;
};

// "X-INNERDEVINFO": an inner device identification.
class NMC_EXPORT NmcInnerDevInfo : public NmcSingleton<NmcInnerDevInfo> {
public:
    // Null unsets the value. At most 128 characters; a longer value, or one holding
    // CR or LF, leaves the object unset (eERR_STRING_TOO_LONG, eERR_INVALID_PARAM).
    NmcOpStatus::nmcStatus SetHeaderValue(const wchar_t* value);
    // eERR_VALUE_IS_NOT_SET while unset.
    NmcOpStatus::nmcStatus GetHeaderValue(NmcString* value) const;

private:
    friend class NmcSingleton<NmcInnerDevInfo>;
    friend class NmcDeviceManagerImpl;
    friend class NmcStringUtil;
    friend class NmcVendorHeaderValuesTest;
    using NmcSingleton<NmcInnerDevInfo>::RemoveInstance;

    NmcInnerDevInfo();
    virtual ~NmcInnerDevInfo();
    NmcInnerDevInfo(const NmcInnerDevInfo&) = delete;
    NmcInnerDevInfo& operator=(const NmcInnerDevInfo&) = delete;

    // Guards m_value and m_set.
    mutable NmcCriticalSection m_sync;
    NmcString m_value;
    int m_set;
};

// "USER-AGENT".
class NMC_EXPORT NmcUserAgent : public NmcSingleton<NmcUserAgent> {
public:
    // Null unsets the value; any other text is stored, without a length limit,
    // unless it holds CR or LF (eERR_INVALID_PARAM, the old value stays).
    NmcOpStatus::nmcStatus SetHeaderValue(const wchar_t* value);
    // eERR_VALUE_IS_NOT_SET while unset.
    NmcOpStatus::nmcStatus GetHeaderValue(NmcString* value) const;

private:
    friend class NmcSingleton<NmcUserAgent>;
    friend class NmcDeviceManagerImpl;
    friend class NmcStringUtil;
    friend class NmcVendorHeaderValuesTest;
    using NmcSingleton<NmcUserAgent>::RemoveInstance;

    NmcUserAgent();
    virtual ~NmcUserAgent();
    NmcUserAgent(const NmcUserAgent&) = delete;
    NmcUserAgent& operator=(const NmcUserAgent&) = delete;

    // Guards m_value and m_set.
    mutable NmcCriticalSection m_sync;
    NmcString m_value;
    int m_set;
};

extern template class NmcSingleton<NmcAVVersion>;
extern template class NmcSingleton<NmcAVPhysicalUnitInfo>;
extern template class NmcSingleton<NmcInnerDevInfo>;
extern template class NmcSingleton<NmcUserAgent>;

#endif
