#ifndef NMC_IGNORED_LOCATION_LIST_H
#define NMC_IGNORED_LOCATION_LIST_H

#include <ctime>
#include <string>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcSingleton.h"
#include "NmcString.h"
#include "NmcSync.h"

// One location whose description could not be fetched because the connection to
// its host timed out.
struct NmcIgnoredLocation {
    time_t m_expiry;  // wall-clock second from which the entry no longer counts
    NmcString m_location;
    NmcString m_UDN;
    std::string m_XAVServerInfo;  // the announcement's "X-AV-SERVER-INFO" value
    std::string m_packetText;     // the whole SSDP message that led to the fetch
};

// The locations that discovery skips for a while after a connect timeout, so that
// an unreachable device announcing itself again and again does not hold up the SSDP
// processing with one connect timeout after another. Locations are unique and are
// compared, like UDNs, as whole texts with regard to case. Every method drops the
// expired entries first, so none of them ever sees one. Time comes from NmcClock.
class NmcIgnoredLocationList : public NmcSync, public NmcSingleton<NmcIgnoredLocationList> {
public:
    using NmcSingleton<NmcIgnoredLocationList>::RemoveInstance;

    // Lists the location for the ignore period, or restarts the period of a listed
    // one and replaces its UDN, server info and packet text. 0 when any argument is
    // null, else 1.
    int Add(const wchar_t* location, const wchar_t* UDN, const char* XAVServerInfo, const char* packetText);
    // 1 while the location is listed; 0, also for null.
    int Contains(const wchar_t* location);
    // The index of the location's entry, or -1 (also for null).
    int IndexOf(const wchar_t* location);
    // Erases the entries whose time is up; 1 when any was erased.
    int RemoveExpired();
    // Erases every entry of the UDN (a device said "ssdp:byebye"); 1 when any was
    // erased, 0 for none or null.
    int RemoveByUDN(const wchar_t* UDN);
    // Writes the entries with their remaining seconds to the global log.
    void DebugPrint();

private:
    friend class NmcSingleton<NmcIgnoredLocationList>;

    NmcIgnoredLocationList();
    virtual ~NmcIgnoredLocationList();
    NmcIgnoredLocationList(const NmcIgnoredLocationList&) = delete;
    NmcIgnoredLocationList& operator=(const NmcIgnoredLocationList&) = delete;

    // In order of insertion; guarded by m_sync.
    std::vector<boost::shared_ptr<NmcIgnoredLocation> > m_locations;
};

#endif
