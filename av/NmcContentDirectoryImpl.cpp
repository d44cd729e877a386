/*
 * Turns each ContentDirectory call into a named SOAP action with in- and out-arguments and runs it
 * through invoke of the base class. beforeSend adds the authorization header and empties the
 * result list where needed, and afterSend records an authentication challenge. For actions that
 * answer with a DIDL-Lite document, readResult then parses it for the handle, and the count and
 * index methods read the objects from m_results without any network traffic. The list holds the
 * outcome of the latest such action only, so callers must copy what they need before starting
 * another.
 */
#include "av/NmcContentDirectoryImpl.h"

#include <boost/make_shared.hpp>

#include "NmcDIDLLiteParser.h"
#include "av/NmcCDSBrixGetSchemaParser.h"
#include "av/NmcDIDLLiteWriter.h"

namespace {

// Handed to the base constructor as an empty table, so this service contributes no error entries
// of its own.
const NmcAVErrorTable kNoServiceErrors = {nullptr, 0};

// Tells beforeSend which actions start with an empty result list. An action whose answer goes
// through readResult belongs here; otherwise objects from an earlier call would still be in the
// list when parsing starts. X_GetSchema is included although its answer is parsed into the
// caller's structure, so it too leaves the list empty.
bool IsDocumentAction(int actionNumber)
{
    switch (actionNumber) {
    case NmcContentDirectoryImpl::eBROWSE:
    case NmcContentDirectoryImpl::eSEARCH:
    case NmcContentDirectoryImpl::eCREATE_OBJECT:
    case NmcContentDirectoryImpl::eX_GET_SCHEMA:
    case NmcContentDirectoryImpl::eX_CREATE_OBJECT_ANYWHERE:
    case NmcContentDirectoryImpl::eX_CREATE_OBJECT_ANYWHERE_AND_REFERENCE:
        return true;
    default:
        return false;
    }
}

}  // namespace

// The list is created at once and only ever cleared in this code, so the methods below use
// m_results without a null test. No authorization header is built until SetPasswordInfo turns
// m_passwordOn on.
NmcContentDirectoryImpl::NmcContentDirectoryImpl()
    : NmcAVServiceImpl(L"ContentDirectory", kNoServiceErrors),
      m_results(boost::make_shared<NmcCDSResultList>()),
      m_authorization(new NmcAuthorizationHeader()),
      m_passwordOn(false)
{
}

NmcContentDirectoryImpl::~NmcContentDirectoryImpl() {}

// Gives code that has only a handle the way to its implementation, and from there to
// GetResultList. The pointer is borrowed: the handle keeps responsibility for releasing it. A
// const handle still yields a modifiable implementation.
NmcContentDirectoryImpl* NmcContentDirectoryImpl::Of(const NmcContentDirectory& handle)
{
    return handle.m_pImpl;
}

// Hands out the shared pointer itself, so a caller that copies it keeps the list alive beyond this
// object. It is still the same list, and the next document action empties it for every holder.
const boost::shared_ptr<NmcCDSResultList>& NmcContentDirectoryImpl::GetResultList() const
{
    return m_results;
}

// Works on the request just before it goes out. The header is made afresh for each request, so a
// changed password setting applies from the next action on.
void NmcContentDirectoryImpl::beforeSend(int actionNumber, NmcSOAPActionRequest& request)
{
    if (m_passwordOn) {
        // An empty line when the passwords give neither part: no header goes out.
        std::string header;
        // If no header can be made, the request still goes out, just without one.
        if (m_authorization->MakeHeader(&m_passwords, &header) == NmcOpStatus::eSUCCESS)
            request.SetAdditionalHeaders(header.c_str());
    }
    // Emptied before sending, so a failed document action leaves no stale objects.
    if (IsDocumentAction(actionNumber))
        m_results->Clear();
}

// Passes the status through unchanged; its only effect is on m_challenge. Any status other than
// eERR_AUTH_REQD leaves the earlier text in place, so a later success does not erase it.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::afterSend(NmcOpStatus::nmcStatus status,
                                                          const NmcSOAPActionResponse& response)
{
    if (status == NmcOpStatus::eERR_AUTH_REQD) {
        NmcString challenge;
        // The condition is evaluated before either branch, so challenge is filled by the time
        // c_str() is read. If the response has no such header, the text becomes empty and replaces
        // the older one.
        m_challenge = response.GetWWWAuthenticate(challenge) ? challenge.c_str() : L"";
    }
    return status;
}

// Second half of the actions that answer with DIDL-Lite. A failed action keeps its own status and
// nothing is parsed; after a successful one the parser's status becomes the result, so a call can
// fail here although the server carried out the action.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::readResult(NmcContentDirectory& handle,
                                                           NmcOpStatus::nmcStatus status)
{
    // The out-values are read already, whatever the document holds.
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    // argumentValue is not told which action is meant, so this has to follow directly on the
    // invoke whose Result it should read.
    return NmcDIDLLiteParser().ParseUNICODE(&handle, argumentValue(L"Result").c_str());
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetSearchCapabilities(NmcContentDirectory& handle,
                                                                      NmcString* searchCaps)
{
    // The first braces hold the in-arguments, here none, and the second pair each out-argument
    // name with the pointer that receives it. The names are those used in the SOAP message and
    // must match the service exactly.
    return invoke(handle, L"GetSearchCapabilities", eGET_SEARCH_CAPABILITIES, {}, {{L"SearchCaps", searchCaps}});
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetSortCapabilities(NmcContentDirectory& handle,
                                                                    NmcString* sortCaps)
{
    return invoke(handle, L"GetSortCapabilities", eGET_SORT_CAPABILITIES, {}, {{L"SortCaps", sortCaps}});
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetSystemUpdateID(NmcContentDirectory& handle, unsigned int* id)
{
    return invoke(handle, L"GetSystemUpdateID", eGET_SYSTEM_UPDATE_ID, {}, {{L"Id", id}});
}

// Common body of Browse and Search, which differ only in their action and their first two
// arguments. Those arrive as ready name and value pairs, where and what, and are placed ahead of
// the rest because UPnP expects in-arguments in the order of the service description.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::list(NmcContentDirectory& handle, const wchar_t* actionName,
                                                     int actionNumber, const NmcAVInArgument& where,
                                                     const NmcAVInArgument& what, const wchar_t* filter,
                                                     unsigned int startingIndex, unsigned int requestedCount,
                                                     const wchar_t* sortCriteria, unsigned int* numberReturned,
                                                     unsigned int* totalMatches, unsigned int* updateID)
{
    const NmcOpStatus::nmcStatus status =
        invoke(handle, actionName, actionNumber,
               {where,
                what,
                {L"Filter", filter},
                {L"StartingIndex", startingIndex},
                {L"RequestedCount", requestedCount},
                {L"SortCriteria", sortCriteria}},
               {{L"NumberReturned", numberReturned}, {L"TotalMatches", totalMatches}, {L"UpdateID", updateID}});
    return readResult(handle, status);
}

// To read 25 matches in steps of 10, call with startingIndex 0, 10 and 20; a server that honours
// the count returns 10, 10 and 5 objects. Each call replaces the list, so collect the objects of
// one step before asking for the next.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::Browse(NmcContentDirectory& handle, const wchar_t* objectID,
                                                       const wchar_t* browseFlag, const wchar_t* filter,
                                                       unsigned int startingIndex, unsigned int requestedCount,
                                                       const wchar_t* sortCriteria, unsigned int* numberReturned,
                                                       unsigned int* totalMatches, unsigned int* updateID)
{
    return list(handle, L"Browse", eBROWSE, {L"ObjectID", objectID}, {L"BrowseFlag", browseFlag}, filter,
                startingIndex, requestedCount, sortCriteria, numberReturned, totalMatches, updateID);
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::Search(NmcContentDirectory& handle, const wchar_t* containerID,
                                                       const wchar_t* searchCriteria, const wchar_t* filter,
                                                       unsigned int startingIndex, unsigned int requestedCount,
                                                       const wchar_t* sortCriteria, unsigned int* numberReturned,
                                                       unsigned int* totalMatches, unsigned int* updateID)
{
    return list(handle, L"Search", eSEARCH, {L"ContainerID", containerID}, {L"SearchCriteria", searchCriteria},
                filter, startingIndex, requestedCount, sortCriteria, numberReturned, totalMatches, updateID);
}

// Sends object as a DIDL-Lite document in Elements. The new ID comes back in objectID, and the
// document in the answer goes to the result list, replacing any listing held there.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::CreateObject(NmcContentDirectory& handle,
                                                             const wchar_t* containerID,
                                                             const NmcCDSBaseObject* object, NmcString* objectID)
{
    std::wstring elements;
    // Done before invoke, so an object that cannot be written costs no request and leaves the
    // result list as it was.
    const NmcOpStatus::nmcStatus written = makeDIDLLite(object, elements);
    if (written != NmcOpStatus::eSUCCESS)
        return written;
    const NmcOpStatus::nmcStatus status =
        invoke(handle, L"CreateObject", eCREATE_OBJECT, {{L"ContainerID", containerID}, {L"Elements", elements}},
               {{L"ObjectID", objectID}});
    return readResult(handle, status);
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::DestroyObject(NmcContentDirectory& handle, const wchar_t* objectID)
{
    return invoke(handle, L"DestroyObject", eDESTROY_OBJECT, {{L"ObjectID", objectID}}, {});
}

// In UPnP the two tag values are comma-separated lists matched by position: the first entry of
// newTagValue replaces the first of currentTagValue. They are passed on as given, with no check
// here that the lists are equally long.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::UpdateObject(NmcContentDirectory& handle, const wchar_t* objectID,
                                                             const wchar_t* currentTagValue,
                                                             const wchar_t* newTagValue)
{
    return invoke(handle, L"UpdateObject", eUPDATE_OBJECT,
                  {{L"ObjectID", objectID}, {L"CurrentTagValue", currentTagValue}, {L"NewTagValue", newTagValue}},
                  {});
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::DeleteResource(NmcContentDirectory& handle,
                                                               const wchar_t* resourceURI)
{
    // Checked here because the pointer goes to NmcAVNormaliseURI before invoke sees it.
    if (resourceURI == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    return invoke(handle, L"DeleteResource", eDELETE_RESOURCE,
                  {{L"ResourceURI", NmcAVNormaliseURI(resourceURI)}}, {});
}

// The container comes first and the object second. Both are wide strings, so a swapped pair would
// compile and send the wrong IDs.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::CreateReference(NmcContentDirectory& handle,
                                                                const wchar_t* containerID,
                                                                const wchar_t* objectID, NmcString* newID)
{
    return invoke(handle, L"CreateReference", eCREATE_REFERENCE,
                  {{L"ContainerID", containerID}, {L"ObjectID", objectID}}, {{L"NewID", newID}});
}

// The action goes out as X_GetSchema, without the Brix of the method name; the same holds for the
// other X_ actions below. The answer is read from Properties rather than Result, and by its own
// parser, so readResult plays no part.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixGetSchema(NmcContentDirectory& handle,
                                                                const wchar_t* className, const wchar_t* filter,
                                                                NmcCDSBrixGetSchemaResponse* schema)
{
    // Tested first, so that no request is sent when there is nowhere to put the answer.
    if (schema == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    const NmcOpStatus::nmcStatus status =
        invoke(handle, L"X_GetSchema", eX_GET_SCHEMA, {{L"ClassName", className}, {L"Filter", filter}}, {});
    if (status != NmcOpStatus::eSUCCESS)
        return status;
    return NmcCDSBrixGetSchemaParser().Parse(argumentValue(L"Properties").c_str(), schema);
}

// Like CreateObject but with no container argument, so the choice of place is left to the server.
// The ID and the returned document are handled in the same way.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixCreateObjectAnywhere(NmcContentDirectory& handle,
                                                                           const NmcCDSBaseObject* object,
                                                                           NmcString* objectID)
{
    std::wstring elements;
    const NmcOpStatus::nmcStatus written = makeDIDLLite(object, elements);
    if (written != NmcOpStatus::eSUCCESS)
        return written;
    const NmcOpStatus::nmcStatus status = invoke(handle, L"X_CreateObjectAnywhere", eX_CREATE_OBJECT_ANYWHERE,
                                                 {{L"Elements", elements}}, {{L"ObjectID", objectID}});
    return readResult(handle, status);
}

// Returns two IDs, one for the reference and one for the entity object. No document is parsed
// afterwards, so the result list stays empty after a successful call.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixCreateObjectAnywhereAndReference(
    NmcContentDirectory& handle, const wchar_t* containerID, const NmcCDSBaseObject* object,
    NmcString* referenceObjectID, NmcString* entityObjectID)
{
    std::wstring elements;
    const NmcOpStatus::nmcStatus written = makeDIDLLite(object, elements);
    if (written != NmcOpStatus::eSUCCESS)
        return written;
    return invoke(handle, L"X_CreateObjectAnywhereAndReference", eX_CREATE_OBJECT_ANYWHERE_AND_REFERENCE,
                  {{L"ContainerID", containerID}, {L"Elements", elements}},
                  {{L"ReferenceObjectID", referenceObjectID}, {L"EntityObjectID", entityObjectID}});
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixAbsoluteDestroyObject(NmcContentDirectory& handle,
                                                                            const wchar_t* objectID)
{
    return invoke(handle, L"X_AbsoluteDestroyObject", eX_ABSOLUTE_DESTROY_OBJECT, {{L"ObjectID", objectID}}, {});
}

// Common body of move, copy and tree copy, which take the same two in-arguments. Only the name of
// the out-argument varies: it must be the one the action answers with, or resultID would not get
// its value.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::relocate(NmcContentDirectory& handle, const wchar_t* actionName,
                                                         int actionNumber, const wchar_t* sourceObjectID,
                                                         const wchar_t* destinationContainerID,
                                                         const wchar_t* resultName, NmcString* resultID)
{
    return invoke(handle, actionName, actionNumber,
                  {{L"SourceObjectID", sourceObjectID}, {L"DestinationContainerID", destinationContainerID}},
                  {{resultName, resultID}});
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixMoveObject(NmcContentDirectory& handle,
                                                                 const wchar_t* sourceObjectID,
                                                                 const wchar_t* destinationContainerID,
                                                                 NmcString* movedObjectID)
{
    return relocate(handle, L"X_MoveObject", eX_MOVE_OBJECT, sourceObjectID, destinationContainerID,
                    L"MovedObjectID", movedObjectID);
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixCopyObject(NmcContentDirectory& handle,
                                                                 const wchar_t* sourceObjectID,
                                                                 const wchar_t* destinationContainerID,
                                                                 NmcString* copiedObjectID)
{
    return relocate(handle, L"X_CopyObject", eX_COPY_OBJECT, sourceObjectID, destinationContainerID,
                    L"CopiedObjectID", copiedObjectID);
}

// Answers under the same CopiedObjectID name as X_BrixCopyObject, so the action name and number
// alone tell the two apart.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixCopyTree(NmcContentDirectory& handle,
                                                               const wchar_t* sourceObjectID,
                                                               const wchar_t* destinationContainerID,
                                                               NmcString* copiedObjectID)
{
    return relocate(handle, L"X_CopyTree", eX_COPY_TREE, sourceObjectID, destinationContainerID, L"CopiedObjectID",
                    copiedObjectID);
}

// The four capacities are handed over as strings just as the server words them; converting them to
// numbers is up to the caller.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::X_BrixGetContainerStorageCapacity(
    NmcContentDirectory& handle, const wchar_t* containerID, const wchar_t* codecInfo,
    unsigned int recordQualityLevel, NmcString* freeDuration, NmcString* freeSize, NmcString* maxDuration,
    NmcString* maxSize)
{
    return invoke(handle, L"X_GetContainerStorageCapacity", eX_GET_CONTAINER_STORAGE_CAPACITY,
                  {{L"ContainerID", containerID}, {L"CodecInfo", codecInfo}, {L"RecordQualityLevel", recordQualityLevel}},
                  {{L"FreeDuration", freeDuration},
                   {L"FreeSize", freeSize},
                   {L"MaxDuration", maxDuration},
                   {L"MaxSize", maxSize}});
}

// Asks each object for its kind on every call, so the figure follows the current list. An object
// that cannot tell its kind counts as neither, and containers plus items can then be fewer than
// GetTotalNumberOfObjects reports. The status has to be tested along with held, because held
// starts as eCONTAINER and would otherwise count such an object as a container.
unsigned int NmcContentDirectoryImpl::count(NmcCDSBaseObject::nmcCdsHolderType type) const
{
    unsigned int found = 0;
    for (unsigned int i = 0; i < m_results->GetCount(); ++i) {
        NmcCDSBaseObject::nmcCdsHolderType held = NmcCDSBaseObject::eCONTAINER;
        if (m_results->At(i)->IsItemOrContainer(&held) == NmcOpStatus::eSUCCESS && held == type)
            ++found;
    }
    return found;
}

// Finds the object at position index among those of one type, counting from 0, or returns nullptr
// if there are too few. The pointer leads into the result list and must not be kept across a
// Clear.
const NmcCDSBaseObject* NmcContentDirectoryImpl::find(unsigned int index,
                                                      NmcCDSBaseObject::nmcCdsHolderType type) const
{
    unsigned int seen = 0;
    for (unsigned int i = 0; i < m_results->GetCount(); ++i) {
        const NmcCDSBaseObject* object = m_results->At(i);
        NmcCDSBaseObject::nmcCdsHolderType held = NmcCDSBaseObject::eCONTAINER;
        if (object->IsItemOrContainer(&held) != NmcOpStatus::eSUCCESS || held != type)
            continue;
        // Compares first and counts afterwards. For an item followed by two containers, container
        // index 1 skips the item, compares 0 with 1 at the first container, then 1 with 1 at the
        // second and returns that one.
        if (seen++ == index)
            return object;
    }
    return nullptr;
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetTotalNumberOfObjects(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = m_results->GetCount();
    return NmcOpStatus::eSUCCESS;
}

// The parameter hides the member function of the same name, hence the call through this->count.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetNumberOfContainers(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = this->count(NmcCDSBaseObject::eCONTAINER);
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetNumberOfItems(unsigned int* count) const
{
    if (count == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    *count = this->count(NmcCDSBaseObject::eITEM);
    return NmcOpStatus::eSUCCESS;
}

// Index counts from 0 over containers and items alike, in list order. The caller receives an
// assigned copy rather than a pointer into the list, and object is left untouched on either error.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetObjectA(unsigned int index, NmcCDSBaseObject* object) const
{
    if (object == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (index >= m_results->GetCount())
        return NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX;
    *object = *m_results->At(index);
    return NmcOpStatus::eSUCCESS;
}

// Tells two failures apart. With three objects held, one of them a container, GetContainer(9) is
// beyond the whole list and gives eERR_INVALID_BASE_OBJ_INDEX, while GetContainer(1) passes that
// test, finds no second container and gives the notFound status chosen by the caller.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::getOfType(unsigned int index,
                                                          NmcCDSBaseObject::nmcCdsHolderType type,
                                                          NmcOpStatus::nmcStatus notFound,
                                                          NmcCDSBaseObject* object) const
{
    if (object == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    if (index > m_results->GetCount())
        return NmcOpStatus::eERR_INVALID_BASE_OBJ_INDEX;
    const NmcCDSBaseObject* found = find(index, type);
    if (found == nullptr)
        return notFound;
    *object = *found;
    return NmcOpStatus::eSUCCESS;
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetContainer(unsigned int index, NmcCDSBaseObject* object) const
{
    return getOfType(index, NmcCDSBaseObject::eCONTAINER, NmcOpStatus::eERR_CONTAINER_NOT_FOUND, object);
}

NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetItem(unsigned int index, NmcCDSBaseObject* object) const
{
    return getOfType(index, NmcCDSBaseObject::eITEM, NmcOpStatus::eERR_ITEM_NOT_FOUND, object);
}

// Succeeds on an empty list too, so it can be called at any time.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::DeleteAllItemsAndContainers()
{
    m_results->Clear();
    return NmcOpStatus::eSUCCESS;
}

// Takes a copy, so later changes to the caller's setting have no effect until it is set again. A
// null pointer leaves the previous setting and the switch as they were.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::SetPasswordInfo(const NmcPasswordSetting* setting)
{
    if (setting == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    m_passwords = *setting;
    m_passwordOn = true;
    return NmcOpStatus::eSUCCESS;
}

// Only the switch is turned off; m_passwords keeps its value until the next SetPasswordInfo, which
// also turns the switch on again.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::CancelPasswordInfo()
{
    m_passwordOn = false;
    return NmcOpStatus::eSUCCESS;
}

// Writes text in both outcomes: with no challenge recorded the caller gets an empty string
// together with eERR_NO_HTTP_CHALLENGE. Reading does not clear the stored text, so repeated calls
// give the same answer until afterSend records another.
NmcOpStatus::nmcStatus NmcContentDirectoryImpl::GetAuthChallengeText(NmcString* text) const
{
    if (text == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    text->assign(m_challenge.c_str());
    return m_challenge.empty() ? NmcOpStatus::eERR_NO_HTTP_CHALLENGE : NmcOpStatus::eSUCCESS;
}
