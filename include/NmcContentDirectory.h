#ifndef NMC_CONTENT_DIRECTORY_H
#define NMC_CONTENT_DIRECTORY_H

#include "NmcCDSBaseObject.h"
#include "NmcCDSBrixGetSchemaResponse.h"
#include "NmcExport.h"
#include "NmcOpStatus.h"
#include "NmcPasswordSetting.h"
#include "NmcService.h"
#include "NmcString.h"

class NmcContentDirectoryImpl;

// The application's handle on one media server's ContentDirectory service (the
// device's UDN and the service's serviceId). Every action blocks the calling
// thread until the answer, a failure or the timeout (30 seconds unless set), and
// returns the device's UPnP error as its status (eERR_701_NO_SUCH_OBJ ...), an
// HTTP failure as eERR_ACCESS_FORBIDDEN (403) or eERR_HTTP_ERROR, and a
// transport failure as the sender gave it. On any failure the out-values are
// emptied (empty text, 0).
//
// Browse, Search, CreateObject, X_BrixGetSchema and the two X_BrixCreateObjectAnywhere
// actions empty the result list before they send; the items and containers of
// their Result document then stay until the next of them, and the getters copy
// them out. Numbers are read in 64 bits and handed out in their low 32.
//
// Null pointers (texts, objects, out-values) give eERR_POINTER_IS_NULL before
// anything is sent. An object to create must have its holder type set and XML
// qualified names as new-property names (eERR_INVALID_PARAM otherwise).
//
// Copies share one implementation: the result list, passwords, timeout and the
// action in progress. One thread at a time uses a handle and its copies; only
// AbortUPnPAction may come from another thread.
class NMC_EXPORT NmcContentDirectory : public NmcService {
public:
    NmcContentDirectory();
    NmcContentDirectory(const wchar_t* deviceID, const wchar_t* serviceID);
    NmcContentDirectory(const NmcContentDirectory& other);
    NmcContentDirectory& operator=(const NmcContentDirectory& other);
    ~NmcContentDirectory() override;

    NmcOpStatus::nmcStatus GetSearchCapabilities(NmcString* searchCaps);
    NmcOpStatus::nmcStatus GetSortCapabilities(NmcString* sortCaps);
    NmcOpStatus::nmcStatus GetSystemUpdateID(unsigned int* id);
    // The reader's status when the Result document does not parse (the objects
    // read before the failure stay); the three counts are filled all the same.
    NmcOpStatus::nmcStatus Browse(const wchar_t* objectID, const wchar_t* browseFlag, const wchar_t* filter,
                                  unsigned int startingIndex, unsigned int requestedCount,
                                  const wchar_t* sortCriteria, unsigned int* numberReturned,
                                  unsigned int* totalMatches, unsigned int* updateID);
    NmcOpStatus::nmcStatus Search(const wchar_t* containerID, const wchar_t* searchCriteria, const wchar_t* filter,
                                  unsigned int startingIndex, unsigned int requestedCount,
                                  const wchar_t* sortCriteria, unsigned int* numberReturned,
                                  unsigned int* totalMatches, unsigned int* updateID);
    NmcOpStatus::nmcStatus CreateObject(const wchar_t* containerID, const NmcCDSBaseObject* object,
                                        NmcString* objectID);
    NmcOpStatus::nmcStatus DestroyObject(const wchar_t* objectID);
    NmcOpStatus::nmcStatus UpdateObject(const wchar_t* objectID, const wchar_t* currentTagValue,
                                        const wchar_t* newTagValue);
    // The URI is normalised as a URL first (its host name looked up, which may
    // block): the scheme's default port is left out and dot segments resolved; a
    // URI that does not parse, or whose host does not resolve, goes as given.
    NmcOpStatus::nmcStatus DeleteResource(const wchar_t* resourceURI);
    NmcOpStatus::nmcStatus CreateReference(const wchar_t* containerID, const wchar_t* objectID, NmcString* newID);
    // The schema replaces the response's records only when the action succeeds.
    NmcOpStatus::nmcStatus X_BrixGetSchema(const wchar_t* className, const wchar_t* filter,
                                           NmcCDSBrixGetSchemaResponse* schema);
    NmcOpStatus::nmcStatus X_BrixCreateObjectAnywhere(const NmcCDSBaseObject* object, NmcString* objectID);
    // Reads only the two IDs; the result list stays empty.
    NmcOpStatus::nmcStatus X_BrixCreateObjectAnywhereAndReference(const wchar_t* containerID,
                                                                  const NmcCDSBaseObject* object,
                                                                  NmcString* referenceObjectID,
                                                                  NmcString* entityObjectID);
    NmcOpStatus::nmcStatus X_BrixAbsoluteDestroyObject(const wchar_t* objectID);
    NmcOpStatus::nmcStatus X_BrixMoveObject(const wchar_t* sourceObjectID, const wchar_t* destinationContainerID,
                                            NmcString* movedObjectID);
    NmcOpStatus::nmcStatus X_BrixCopyObject(const wchar_t* sourceObjectID, const wchar_t* destinationContainerID,
                                            NmcString* copiedObjectID);
    NmcOpStatus::nmcStatus X_BrixCopyTree(const wchar_t* sourceObjectID, const wchar_t* destinationContainerID,
                                          NmcString* copiedObjectID);
    NmcOpStatus::nmcStatus X_BrixGetContainerStorageCapacity(const wchar_t* containerID, const wchar_t* codecInfo,
                                                             unsigned int recordQualityLevel,
                                                             NmcString* freeDuration, NmcString* freeSize,
                                                             NmcString* maxDuration, NmcString* maxSize);

    // From any thread: breaks off the action in progress, which then fails with the
    // sender's status. Always eSUCCESS, also when no action runs.
    NmcOpStatus::nmcStatus AbortUPnPAction();

    // The result list: all objects, containers only, items only.
    NmcOpStatus::nmcStatus GetTotalNumberOfObjects(unsigned int* count);
    NmcOpStatus::nmcStatus GetNumberOfContainers(unsigned int* count);
    NmcOpStatus::nmcStatus GetNumberOfItems(unsigned int* count);
    // Copies the index-th object: eERR_INVALID_BASE_OBJ_INDEX past the end.
    NmcOpStatus::nmcStatus GetObjectA(unsigned int index, NmcCDSBaseObject* object);
    // The index counts containers (items) only: eERR_INVALID_BASE_OBJ_INDEX when it
    // is greater than the number of all objects, eERR_CONTAINER_NOT_FOUND
    // (eERR_ITEM_NOT_FOUND) when there are not that many.
    NmcOpStatus::nmcStatus GetContainer(unsigned int index, NmcCDSBaseObject* object);
    NmcOpStatus::nmcStatus GetItem(unsigned int index, NmcCDSBaseObject* object);
    NmcOpStatus::nmcStatus DeleteAllItemsAndContainers();

    // Stored as given (0 included) for every later action.
    NmcOpStatus::nmcStatus SetUPnPActionTimeoutValue(unsigned int seconds);
    // Later actions carry the vendor's authorization header made from a copy of the
    // setting (none when it holds no entries). Passwords are never logged.
    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* setting);
    // Later actions carry no authorization header; the copy stays for the next
    // SetPasswordInfo.
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    // The WWW-Authenticate value of the last action that ended in eERR_AUTH_REQD:
    // eERR_NO_HTTP_CHALLENGE (and an empty text) when there is none.
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* text);

private:
    friend class NmcContentDirectoryImpl;

    NmcContentDirectoryImpl* m_pImpl;
};

#endif
