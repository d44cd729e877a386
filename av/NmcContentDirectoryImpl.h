/*
 * Declares the object that does a content directory handle's work. The action methods take the
 * handle they were called through and give their answers through output pointers, with a status as
 * the return value. Documents that come back are read into one result list, which the counting and
 * indexed getters then answer from without a handle, so they reflect the latest state of that list
 * and not of the server. The private helpers hold what several actions have in common, and
 * beforeSend and afterSend are the places where the base class lets this class take part in a
 * send.
 */
#ifndef NMC_AV_CONTENT_DIRECTORY_IMPL_H
#define NMC_AV_CONTENT_DIRECTORY_IMPL_H

#include <boost/shared_ptr.hpp>
#include <memory>
#include <string>

#include "NmcContentDirectory.h"
#include "av/NmcAVServiceImpl.h"
#include "av/NmcCDSResultList.h"
#include "transport/NmcAuthorizationHeader.h"

// The work of NmcContentDirectory: the AV action frame with the vendor's
// authorization header, the kept authentication challenge and the result list
// the DIDL-Lite reader fills.
class NmcContentDirectoryImpl : public NmcAVServiceImpl {
public:
    // The action numbers the runner is told; the six document actions empty the
    // result list before they send.
    enum nmcAction {
        // The values are written out and run from 0 to 17 without a gap. They travel as plain int
        // through list(), relocate() and beforeSend(), so the compiler does not notice a number
        // that belongs to another action.
        eGET_SEARCH_CAPABILITIES = 0,
        eGET_SORT_CAPABILITIES = 1,
        eGET_SYSTEM_UPDATE_ID = 2,
        eBROWSE = 3,
        eSEARCH = 4,
        eCREATE_OBJECT = 5,
        eDESTROY_OBJECT = 6,
        eUPDATE_OBJECT = 7,
        eDELETE_RESOURCE = 8,
        eCREATE_REFERENCE = 9,
        eX_GET_SCHEMA = 10,
        eX_CREATE_OBJECT_ANYWHERE = 11,
        eX_CREATE_OBJECT_ANYWHERE_AND_REFERENCE = 12,
        eX_ABSOLUTE_DESTROY_OBJECT = 13,
        eX_MOVE_OBJECT = 14,
        eX_COPY_OBJECT = 15,
        eX_COPY_TREE = 16,
        eX_GET_CONTAINER_STORAGE_CAPACITY = 17
    };

    NmcContentDirectoryImpl();
    // It overrides a virtual base destructor, so deleting through a NmcAVServiceImpl pointer also
    // destroys the list reference, the passwords and the authorization header held here.
    ~NmcContentDirectoryImpl() override;

    // Takes a const handle but returns a non-const implementation, so the constness of the handle
    // does not protect the result list. The DIDL-Lite parser relies on this to reach the list it
    // appends to.
    static NmcContentDirectoryImpl* Of(const NmcContentDirectory& handle);

    NmcOpStatus::nmcStatus GetSearchCapabilities(NmcContentDirectory& handle, NmcString* searchCaps);
    NmcOpStatus::nmcStatus GetSortCapabilities(NmcContentDirectory& handle, NmcString* sortCaps);
    NmcOpStatus::nmcStatus GetSystemUpdateID(NmcContentDirectory& handle, unsigned int* id);
    // The two unsigned values select a window of the answer: startingIndex 20 with requestedCount
    // 10 asks for the entries 20 to 29. The numbers returned are the server's own statement and
    // can differ from the size of the result list, because the reader skips first-level elements
    // that are neither item nor container.
    NmcOpStatus::nmcStatus Browse(NmcContentDirectory& handle, const wchar_t* objectID, const wchar_t* browseFlag,
                                  const wchar_t* filter, unsigned int startingIndex, unsigned int requestedCount,
                                  const wchar_t* sortCriteria, unsigned int* numberReturned,
                                  unsigned int* totalMatches, unsigned int* updateID);
    NmcOpStatus::nmcStatus Search(NmcContentDirectory& handle, const wchar_t* containerID,
                                  const wchar_t* searchCriteria, const wchar_t* filter, unsigned int startingIndex,
                                  unsigned int requestedCount, const wchar_t* sortCriteria,
                                  unsigned int* numberReturned, unsigned int* totalMatches, unsigned int* updateID);
    // The object is described to the server by its holder type and new properties alone. One
    // without a holder type, or with a property name that is not an XML qualified name, cannot be
    // written as a document.
    NmcOpStatus::nmcStatus CreateObject(NmcContentDirectory& handle, const wchar_t* containerID,
                                        const NmcCDSBaseObject* object, NmcString* objectID);
    NmcOpStatus::nmcStatus DestroyObject(NmcContentDirectory& handle, const wchar_t* objectID);
    NmcOpStatus::nmcStatus UpdateObject(NmcContentDirectory& handle, const wchar_t* objectID,
                                        const wchar_t* currentTagValue, const wchar_t* newTagValue);
    NmcOpStatus::nmcStatus DeleteResource(NmcContentDirectory& handle, const wchar_t* resourceURI);
    NmcOpStatus::nmcStatus CreateReference(NmcContentDirectory& handle, const wchar_t* containerID,
                                           const wchar_t* objectID, NmcString* newID);
    NmcOpStatus::nmcStatus X_BrixGetSchema(NmcContentDirectory& handle, const wchar_t* className,
                                           const wchar_t* filter, NmcCDSBrixGetSchemaResponse* schema);
    NmcOpStatus::nmcStatus X_BrixCreateObjectAnywhere(NmcContentDirectory& handle, const NmcCDSBaseObject* object,
                                                      NmcString* objectID);
    // Two IDs come back, the reference first and the entity second. Both have the same type, so
    // exchanged arguments still compile.
    NmcOpStatus::nmcStatus X_BrixCreateObjectAnywhereAndReference(NmcContentDirectory& handle,
                                                                  const wchar_t* containerID,
                                                                  const NmcCDSBaseObject* object,
                                                                  NmcString* referenceObjectID,
                                                                  NmcString* entityObjectID);
    NmcOpStatus::nmcStatus X_BrixAbsoluteDestroyObject(NmcContentDirectory& handle, const wchar_t* objectID);
    // This action and the two copy actions below take the same arguments, which lets relocate()
    // serve all three: only the action name, its number and the name of the result argument
    // differ.
    NmcOpStatus::nmcStatus X_BrixMoveObject(NmcContentDirectory& handle, const wchar_t* sourceObjectID,
                                            const wchar_t* destinationContainerID, NmcString* movedObjectID);
    NmcOpStatus::nmcStatus X_BrixCopyObject(NmcContentDirectory& handle, const wchar_t* sourceObjectID,
                                            const wchar_t* destinationContainerID, NmcString* copiedObjectID);
    NmcOpStatus::nmcStatus X_BrixCopyTree(NmcContentDirectory& handle, const wchar_t* sourceObjectID,
                                          const wchar_t* destinationContainerID, NmcString* copiedObjectID);
    // The four outputs are strings of one type, free before maximum and duration before size
    // within each pair; a wrong order at a call compiles without a warning.
    NmcOpStatus::nmcStatus X_BrixGetContainerStorageCapacity(NmcContentDirectory& handle,
                                                             const wchar_t* containerID, const wchar_t* codecInfo,
                                                             unsigned int recordQualityLevel,
                                                             NmcString* freeDuration, NmcString* freeSize,
                                                             NmcString* maxDuration, NmcString* maxSize);

    NmcOpStatus::nmcStatus GetTotalNumberOfObjects(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetNumberOfContainers(unsigned int* count) const;
    NmcOpStatus::nmcStatus GetNumberOfItems(unsigned int* count) const;
    // The index here runs over items and containers together, while GetContainer and GetItem count
    // only their own type. In a list of item, container, item, the second item is the third
    // object, so an index for one getter does not fit another.
    NmcOpStatus::nmcStatus GetObjectA(unsigned int index, NmcCDSBaseObject* object) const;
    NmcOpStatus::nmcStatus GetContainer(unsigned int index, NmcCDSBaseObject* object) const;
    NmcOpStatus::nmcStatus GetItem(unsigned int index, NmcCDSBaseObject* object) const;
    // The DIDL-Lite reader only appends, so text parsed twice without emptying the list in between
    // leaves its objects there twice. Objects left over also count towards the reader's limit on
    // items and containers.
    NmcOpStatus::nmcStatus DeleteAllItemsAndContainers();

    NmcOpStatus::nmcStatus SetPasswordInfo(const NmcPasswordSetting* setting);
    NmcOpStatus::nmcStatus CancelPasswordInfo();
    NmcOpStatus::nmcStatus GetAuthChallengeText(NmcString* text) const;

    // The list the DIDL-Lite reader appends to.
    const boost::shared_ptr<NmcCDSResultList>& GetResultList() const;

private:
    // Being private does not keep the base class from calling these two, since virtual dispatch
    // ignores the access of the override. The action number arrives as an int and is to be read as
    // an nmcAction.
    void beforeSend(int actionNumber, NmcSOAPActionRequest& request) override;
    // Receives the status of the send along with the response, so it has to allow for a response
    // that follows a failure.
    NmcOpStatus::nmcStatus afterSend(NmcOpStatus::nmcStatus status, const NmcSOAPActionResponse& response) override;

    // After a successful runner, the Result document of the response into the
    // list (the reader's status); any other status as it is.
    NmcOpStatus::nmcStatus readResult(NmcContentDirectory& handle, NmcOpStatus::nmcStatus status);
    // Browse and Search: their two arguments of their own (what to list, how), the
    // four they share, the three counts and the Result into the list.
    NmcOpStatus::nmcStatus list(NmcContentDirectory& handle, const wchar_t* actionName, int actionNumber,
                                const NmcAVInArgument& where, const NmcAVInArgument& what, const wchar_t* filter,
                                unsigned int startingIndex, unsigned int requestedCount, const wchar_t* sortCriteria,
                                unsigned int* numberReturned, unsigned int* totalMatches, unsigned int* updateID);
    // The three vendor actions that put an object into a container and answer the ID
    // of the result.
    NmcOpStatus::nmcStatus relocate(NmcContentDirectory& handle, const wchar_t* actionName, int actionNumber,
                                    const wchar_t* sourceObjectID, const wchar_t* destinationContainerID,
                                    const wchar_t* resultName, NmcString* resultID);
    // The index-th object of the type in list order, or null.
    const NmcCDSBaseObject* find(unsigned int index, NmcCDSBaseObject::nmcCdsHolderType type) const;
    unsigned int count(NmcCDSBaseObject::nmcCdsHolderType type) const;
    // The caller passes in the status for an index without an object, so that containers and items
    // can share this lookup and still report different errors.
    NmcOpStatus::nmcStatus getOfType(unsigned int index, NmcCDSBaseObject::nmcCdsHolderType type,
                                     NmcOpStatus::nmcStatus notFound, NmcCDSBaseObject* object) const;

    // Shared and not owned alone, because a parse holds its own reference to the list as its
    // target; the list therefore lives at least as long as the parse that fills it.
    boost::shared_ptr<NmcCDSResultList> m_results;
    NmcPasswordSetting m_passwords;
    // A unique_ptr member makes the whole class non-copyable, so handles cannot duplicate an
    // implementation by plain copying.
    std::unique_ptr<NmcAuthorizationHeader> m_authorization;
    std::wstring m_challenge;
    // Has no initializer here, so the constructor must set it before anything reads it.
    bool m_passwordOn;
};

#endif
