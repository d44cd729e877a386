#ifndef NMC_DISCOVERY_ROOT_DEVICE_TABLE_H
#define NMC_DISCOVERY_ROOT_DEVICE_TABLE_H

#include <ctime>
#include <set>
#include <utility>
#include <vector>

#include <boost/shared_ptr.hpp>

#include "NmcDeviceDescription.h"
#include "NmcRootDevice.h"
#include "NmcSingleton.h"
#include "NmcString.h"
#include "NmcSync.h"
#include "NmcURL.h"

class NmcNotificationQueue;
struct NmcSSDPPacket;

// One known root device.
struct NmcRootDeviceEntry {
    time_t lastSeen;    // wall-clock second of the latest announcement or reply
    uint32_t maxAge;    // seconds; kNmcRootDeviceNeverExpires for answers without sender
    time_t expiry;      // lastSeen + maxAge + kNmcRootDeviceExpiryGraceSeconds, 0 for never
    NmcString UDN;      // of the root device description: the entry's identity
    NmcString USN;      // the key the entry was added under; may be empty
    NmcURL location;    // where the description was fetched
    boost::shared_ptr<NmcRootDevice> rootDevice;
    // The UDN and every key the device was added or refreshed under.
    std::set<NmcString> seenKeys;
    // The last packet heard at each location, least recently heard first; at most
    // kNmcRootDeviceMaxLocations.
    std::vector<std::pair<NmcString, boost::shared_ptr<NmcSSDPPacket> > > locations;

    NmcRootDeviceEntry() : lastSeen(0), maxAge(0), expiry(0) {}
};

// The root devices the library knows, in the order they were added. The SSDP
// processing adds, refreshes and removes them, the device manager reads them, clears
// the table before each search and removes the expired ones; a device that fails
// other subsystems is deleted. Every addition and every removal but a clearing posts
// a notification. Time comes from NmcClock (wall-clock seconds).
//
// Every operation holds the table's lock (recursive) for its whole length; the
// notification queue is called under it and takes only its own lock. Root devices
// leave the table as shared pointers or copies, so a caller may go on using one
// after its entry has gone.
class NmcRootDeviceTable : public NmcSync, public NmcSingleton<NmcRootDeviceTable> {
public:
    using NmcSingleton<NmcRootDeviceTable>::RemoveInstance;

    void SetNotificationQueue(const boost::shared_ptr<NmcNotificationQueue>& queue);

    // Appends the root device when its UDN is new (posting its addition), then
    // refreshes the entry; 1 when it was new, 0 when it was known, has no UDN or the
    // table is full.
    int AddRootDevice(uint32_t maxAge, const NmcURL* location, const wchar_t* USN,
                      const boost::shared_ptr<NmcRootDevice>& rootDevice,
                      const boost::shared_ptr<NmcSSDPPacket>& packet);
    // New expiry, seen keys and the packet for the location of the entry with the
    // UDN; 1, or 0 when there is none.
    int Refresh(const wchar_t* UDN, const wchar_t* USN, uint32_t maxAge, const wchar_t* location,
                const boost::shared_ptr<NmcSSDPPacket>& packet);
    // The first entry whose UDN or one of whose seen keys is the key. With a location,
    // an entry added under that key but fetched from another location is removed
    // (posting its removal) and not found, so that the caller fetches again. 1 found.
    int Find(const wchar_t* key, const wchar_t* location, NmcString* UDN);
    // Removes the first entry matching the key as Find does, posting its removal;
    // 1 when one went.
    int Remove(const wchar_t* key, NmcString* UDN);
    // Removes the root device that holds a device (root or embedded) with the UDN,
    // among those on the IPv4 address of the URL text when one is given, and puts the
    // packets heard at its other locations back into the SSDP queue. 1 when one went.
    int DeleteDevice(const wchar_t* UDN, const wchar_t* address);
    // Drops every entry without notifications; 1.
    int Clear();
    unsigned int GetCount();
    // 1 when the table holds kNmcRootDeviceMaxEntries and takes no new device.
    int IsFull();
    int GetRootDeviceByIndex(unsigned int index, boost::shared_ptr<NmcRootDevice>& out);
    int GetRootDeviceByUDN(const wchar_t* UDN, boost::shared_ptr<NmcRootDevice>& out);
    // With out null, *number becomes the count of root devices that hold a device of
    // a type beginning with the text; with out, the *number-th of them is copied into
    // out (0 when there is none). 0 for a null number.
    int GetRootDeviceIncludingSpecifiedDeviceType(unsigned int* number, const wchar_t* deviceType,
                                                  NmcRootDevice* out);
    NmcOpStatus::nmcStatus GetDeviceDescriptionByID(const wchar_t* UDN, NmcDeviceDescription* out);
    // Removes the first entry whose time is up, posting its removal; 1 when one went.
    int RemoveExpired(NmcString* UDN);
    // Every entry that can expire expires the seconds from now; 1.
    int ResetExpiry(unsigned int seconds);
    // The UDNs of the devices that begin with the UDN less its first "-1010-8000-",
    // at most *number of them into out (out null: only counted). 0 for a null UDN or
    // number, else 1 (with *number 0 for a UDN without that text).
    int GetMatchingCandidateUDN(const wchar_t* UDN, unsigned int* number, NmcString* out);
    void DebugPrint();

private:
    friend class NmcSingleton<NmcRootDeviceTable>;

    NmcRootDeviceTable();
    ~NmcRootDeviceTable() override;
    NmcRootDeviceTable(const NmcRootDeviceTable&) = delete;
    NmcRootDeviceTable& operator=(const NmcRootDeviceTable&) = delete;

    // The index of the first entry matching the key, or -1.
    int IndexOf(const wchar_t* key) const;
    int RemoveAt(size_t index, NmcString* UDN);

    // Guarded by m_sync.
    std::vector<boost::shared_ptr<NmcRootDeviceEntry> > m_entries;
    boost::shared_ptr<NmcNotificationQueue> m_queue;
};

#endif
