/*
 * Forwards the public ContentDirectory calls to an NmcContentDirectoryImpl held by pointer. Calls
 * that become UPnP actions also pass *this, so the implementation learns with each call which
 * handle it serves; calls that only touch local state, such as the result accessors and the
 * password settings, leave it out. Actions that return objects put them in a result list inside
 * the implementation, and the caller reads them afterwards by count and index. Every forwarder
 * uses m_pImpl without a test, so constructors and assignment must leave it pointing at an
 * implementation.
 */
#include "NmcContentDirectory.h"

#include "av/NmcContentDirectoryImpl.h"

NmcContentDirectory::NmcContentDirectory() : m_pImpl(new NmcContentDirectoryImpl()) {}

// The IDs go to the NmcService base alone; the implementation gets at them through the handle
// passed with each action.
NmcContentDirectory::NmcContentDirectory(const wchar_t* deviceID, const wchar_t* serviceID)
    : NmcService(deviceID, serviceID), m_pImpl(new NmcContentDirectoryImpl())
{
}

// No new implementation is built here, unlike in the other constructors. m_pImpl starts as null so
// that NmcAVShareImpl is handed a defined pointer rather than an indeterminate one.
NmcContentDirectory::NmcContentDirectory(const NmcContentDirectory& other) : NmcService(other), m_pImpl(nullptr)
{
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
}

// Self-assignment is not filtered out, so both steps have to accept their own object as the
// source.
NmcContentDirectory& NmcContentDirectory::operator=(const NmcContentDirectory& other)
{
    NmcService::operator=(other);
    NmcAVShareImpl(m_pImpl, other.m_pImpl);
    return *this;
}

NmcContentDirectory::~NmcContentDirectory()
{
    // Goes through Release and not a plain delete, since m_pImpl may have come from NmcAVShareImpl
    // as well as from new.
    NmcAVServiceImpl::Release(m_pImpl);
}

NmcOpStatus::nmcStatus NmcContentDirectory::GetSearchCapabilities(NmcString* searchCaps)
{
    return m_pImpl->GetSearchCapabilities(*this, searchCaps);
}

NmcOpStatus::nmcStatus NmcContentDirectory::GetSortCapabilities(NmcString* sortCaps)
{
    return m_pImpl->GetSortCapabilities(*this, sortCaps);
}

NmcOpStatus::nmcStatus NmcContentDirectory::GetSystemUpdateID(unsigned int* id)
{
    return m_pImpl->GetSystemUpdateID(*this, id);
}

// The objects found do not come back through the parameters, which carry only the counts and the
// update ID. After success, read them with GetTotalNumberOfObjects and GetObjectA, or with the
// container and item variants.
NmcOpStatus::nmcStatus NmcContentDirectory::Browse(const wchar_t* objectID, const wchar_t* browseFlag, const wchar_t* filter, unsigned int startingIndex, unsigned int requestedCount, const wchar_t* sortCriteria, unsigned int* numberReturned, unsigned int* totalMatches, unsigned int* updateID)
{
    return m_pImpl->Browse(*this, objectID, browseFlag, filter, startingIndex, requestedCount, sortCriteria, numberReturned, totalMatches, updateID);
}

// Uses the same result list as Browse, so copy out what is still needed from an earlier listing
// before calling this.
NmcOpStatus::nmcStatus NmcContentDirectory::Search(const wchar_t* containerID, const wchar_t* searchCriteria, const wchar_t* filter, unsigned int startingIndex, unsigned int requestedCount, const wchar_t* sortCriteria, unsigned int* numberReturned, unsigned int* totalMatches, unsigned int* updateID)
{
    return m_pImpl->Search(*this, containerID, searchCriteria, filter, startingIndex, requestedCount, sortCriteria, numberReturned, totalMatches, updateID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::CreateObject(const wchar_t* containerID, const NmcCDSBaseObject* object, NmcString* objectID)
{
    return m_pImpl->CreateObject(*this, containerID, object, objectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::DestroyObject(const wchar_t* objectID)
{
    return m_pImpl->DestroyObject(*this, objectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::UpdateObject(const wchar_t* objectID, const wchar_t* currentTagValue, const wchar_t* newTagValue)
{
    return m_pImpl->UpdateObject(*this, objectID, currentTagValue, newTagValue);
}

// A null resourceURI is refused before any request is made.
NmcOpStatus::nmcStatus NmcContentDirectory::DeleteResource(const wchar_t* resourceURI)
{
    return m_pImpl->DeleteResource(*this, resourceURI);
}

NmcOpStatus::nmcStatus NmcContentDirectory::CreateReference(const wchar_t* containerID, const wchar_t* objectID, NmcString* newID)
{
    return m_pImpl->CreateReference(*this, containerID, objectID, newID);
}

// The answer lands in schema, not in the result list, yet the call still empties that list.
NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixGetSchema(const wchar_t* className, const wchar_t* filter, NmcCDSBrixGetSchemaResponse* schema)
{
    return m_pImpl->X_BrixGetSchema(*this, className, filter, schema);
}

NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixCreateObjectAnywhere(const NmcCDSBaseObject* object, NmcString* objectID)
{
    return m_pImpl->X_BrixCreateObjectAnywhere(*this, object, objectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixCreateObjectAnywhereAndReference(const wchar_t* containerID, const NmcCDSBaseObject* object, NmcString* referenceObjectID, NmcString* entityObjectID)
{
    return m_pImpl->X_BrixCreateObjectAnywhereAndReference(*this, containerID, object, referenceObjectID, entityObjectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixAbsoluteDestroyObject(const wchar_t* objectID)
{
    return m_pImpl->X_BrixAbsoluteDestroyObject(*this, objectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixMoveObject(const wchar_t* sourceObjectID, const wchar_t* destinationContainerID, NmcString* movedObjectID)
{
    return m_pImpl->X_BrixMoveObject(*this, sourceObjectID, destinationContainerID, movedObjectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixCopyObject(const wchar_t* sourceObjectID, const wchar_t* destinationContainerID, NmcString* copiedObjectID)
{
    return m_pImpl->X_BrixCopyObject(*this, sourceObjectID, destinationContainerID, copiedObjectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixCopyTree(const wchar_t* sourceObjectID, const wchar_t* destinationContainerID, NmcString* copiedObjectID)
{
    return m_pImpl->X_BrixCopyTree(*this, sourceObjectID, destinationContainerID, copiedObjectID);
}

NmcOpStatus::nmcStatus NmcContentDirectory::X_BrixGetContainerStorageCapacity(const wchar_t* containerID, const wchar_t* codecInfo, unsigned int recordQualityLevel, NmcString* freeDuration, NmcString* freeSize, NmcString* maxDuration, NmcString* maxSize)
{
    return m_pImpl->X_BrixGetContainerStorageCapacity(*this, containerID, codecInfo, recordQualityLevel, freeDuration, freeSize, maxDuration, maxSize);
}

NmcOpStatus::nmcStatus NmcContentDirectory::AbortUPnPAction()
{
    return m_pImpl->AbortUPnPAction();
}

// Counts the objects held locally, which can differ from totalMatches. A Browse for 10 entries out
// of 500 can leave 10 here while totalMatches says 500.
NmcOpStatus::nmcStatus NmcContentDirectory::GetTotalNumberOfObjects(unsigned int* count)
{
    return m_pImpl->GetTotalNumberOfObjects(count);
}

NmcOpStatus::nmcStatus NmcContentDirectory::GetNumberOfContainers(unsigned int* count)
{
    return m_pImpl->GetNumberOfContainers(count);
}

NmcOpStatus::nmcStatus NmcContentDirectory::GetNumberOfItems(unsigned int* count)
{
    return m_pImpl->GetNumberOfItems(count);
}

NmcOpStatus::nmcStatus NmcContentDirectory::GetObjectA(unsigned int index, NmcCDSBaseObject* object)
{
    return m_pImpl->GetObjectA(index, object);
}

// The index runs over containers only. If the list holds an item, a container and an item,
// GetContainer(0) and GetObjectA(1) give the same object, and GetItem(1) gives the last one.
NmcOpStatus::nmcStatus NmcContentDirectory::GetContainer(unsigned int index, NmcCDSBaseObject* object)
{
    return m_pImpl->GetContainer(index, object);
}

NmcOpStatus::nmcStatus NmcContentDirectory::GetItem(unsigned int index, NmcCDSBaseObject* object)
{
    return m_pImpl->GetItem(index, object);
}

// Local only: this empties the result list and asks the server to delete nothing. DestroyObject is
// the call that removes an object there.
NmcOpStatus::nmcStatus NmcContentDirectory::DeleteAllItemsAndContainers()
{
    return m_pImpl->DeleteAllItemsAndContainers();
}

NmcOpStatus::nmcStatus NmcContentDirectory::SetUPnPActionTimeoutValue(unsigned int seconds)
{
    return m_pImpl->SetUPnPActionTimeoutValue(seconds);
}

// Takes effect with the next action sent and stays in force until CancelPasswordInfo.
NmcOpStatus::nmcStatus NmcContentDirectory::SetPasswordInfo(const NmcPasswordSetting* setting)
{
    return m_pImpl->SetPasswordInfo(setting);
}

NmcOpStatus::nmcStatus NmcContentDirectory::CancelPasswordInfo()
{
    return m_pImpl->CancelPasswordInfo();
}

// Useful after an action has returned eERR_AUTH_REQD, which is when the text is recorded.
NmcOpStatus::nmcStatus NmcContentDirectory::GetAuthChallengeText(NmcString* text)
{
    return m_pImpl->GetAuthChallengeText(text);
}
