/*
 * Runs browse, search and update-ID actions against a live media server and compares the answers
 * with the media tree the rig serves. The fixture starts the device manager and a search, then
 * creates a client for the server's UDN; an action fills the client's result list, which the tests
 * read back through the item and container getters. The expected counts and titles depend on the
 * rig's files, so a change to that tree means a change here.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

#include "NmcContentDirectory.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"
#include "support/NmcCallbackRecorder.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcMiniDLNAItems.h"
#include "support/NmcTestSupport.h"

// The ContentDirectory client on the rig's minidlna, found by an asynchronous
// search that each action waits for. Run through "peer-rig.sh exec".
namespace {

const unsigned int kMX = 1;
const NmcOpStatus::nmcStatus kOK = NmcOpStatus::eSUCCESS;

// A failed read gives a marker text instead of an empty string, so a missing property shows up
// plainly in a failed comparison.
std::wstring Property(const NmcCDSBaseObject& object, const wchar_t* name)
{
    NmcString value;
    return object.GetPropertyValue(name, 0, &value) == kOK ? std::wstring(value.c_str()) : L"<absent>";
}

class NmcContentDirectoryPeerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Skipping here leaves SetUp at once and the test body does not run, but TearDown still
        // does, with m_cds empty.
        for (const char* variable : {"RIG_CLIENT_IP", "RIG_MINIDLNA_UUID", "RIG_MEDIA_DIR"}) {
            if (NmcEnvironment(variable).empty())
                GTEST_SKIP() << "needs peer-rig.sh exec with minidlna (no " << variable << ")";
        }
        NmcDeviceManager* manager = NmcDeviceManager::GetInstance();
        // The manager is given a pointer to m_recorder. As a member of the fixture, the recorder
        // outlives the manager instance that TearDown removes.
        ASSERT_EQ(kOK, manager->Initialize(0, 0, &NmcCallbackRecorder::Callback, &m_recorder));
        NmcDeviceUtil().SetMX(kMX);
        // This returns without waiting for the server to be found, so success here does not mean
        // that the device is known yet.
        ASSERT_EQ(kOK, manager->AsyncGetDeviceList(&NmcCallbackRecorder::Callback, &m_recorder,
                                                   NmcDeviceManager::eSEARCH_LOCAL));
        m_udn = NmcWide("uuid:" + NmcEnvironment("RIG_MINIDLNA_UUID"));
        m_cds.reset(new NmcContentDirectory(m_udn.c_str(), L"urn:upnp-org:serviceId:ContentDirectory"));
    }

    void TearDown() override
    {
        // The client is released before the manager instance is removed, the reverse of the order
        // in SetUp.
        m_cds.reset();
        NmcDeviceManager::RemoveInstance();
    }

    // The dc:title of every object in the result list, in order, each with its type.
    std::set<std::wstring> Titles(NmcCDSBaseObject::nmcCdsHolderType type)
    {
        // A set sorts the titles and merges equal ones, so comparisons don't depend on the
        // server's order, and its size is not a count of objects.
        std::set<std::wstring> titles;
        unsigned int count = 0;
        // EXPECT is used because ASSERT macros can't be used in a function that returns a value.
        EXPECT_EQ(kOK, type == NmcCDSBaseObject::eITEM ? m_cds->GetNumberOfItems(&count)
                                                       : m_cds->GetNumberOfContainers(&count));
        for (unsigned int i = 0; i < count; ++i) {
            NmcCDSBaseObject object;
            EXPECT_EQ(kOK, type == NmcCDSBaseObject::eITEM ? m_cds->GetItem(i, &object)
                                                           : m_cds->GetContainer(i, &object));
            titles.insert(Property(object, L"dc:title"));
        }
        return titles;
    }

    NmcOpStatus::nmcStatus Search(const wchar_t* criteria)
    {
        // Searches from the root container with all properties. A requested count of 0 asks for
        // every match, so one call brings the whole result.
        return m_cds->Search(L"0", criteria, L"*", 0, 0, L"", &m_returned, &m_total, &m_update);
    }

    NmcCallbackRecorder m_recorder;
    std::wstring m_udn;
    std::unique_ptr<NmcContentDirectory> m_cds;
    unsigned int m_returned = 0, m_total = 0, m_update = 0;
};

TEST_F(NmcContentDirectoryPeerTest, BrowsesTheRootAndItsMetadata)
{
    ASSERT_EQ(kOK, m_cds->Browse(L"0", L"BrowseDirectChildren", L"*", 0, 0, L"", &m_returned, &m_total, &m_update));
    EXPECT_EQ(4u, m_returned);
    // Returned and total being equal shows that the answer was not cut into pages.
    EXPECT_EQ(4u, m_total);
    const std::set<std::wstring> expected = {L"Browse Folders", L"Music", L"Pictures", L"Video"};
    EXPECT_EQ(expected, Titles(NmcCDSBaseObject::eCONTAINER));

    ASSERT_EQ(kOK, m_cds->Browse(L"0", L"BrowseMetadata", L"*", 0, 0, L"", &m_returned, &m_total, &m_update));
    EXPECT_EQ(1u, m_returned);
    NmcCDSBaseObject root;
    // BrowseMetadata describes the object itself, so container 0 is now the root and no longer the
    // first child from the browse above.
    ASSERT_EQ(kOK, m_cds->GetContainer(0, &root));
    EXPECT_EQ(L"0", Property(root, L"@id"));
    // ContentDirectory gives the root object the parent ID -1, as it has no parent.
    EXPECT_EQ(L"-1", Property(root, L"@parentID"));
}

TEST_F(NmcContentDirectoryPeerTest, SearchesTheItemsWithTheirResources)
{
    // The derivedfrom operator also matches subclasses, so audio, image and video items all count
    // towards the six.
    ASSERT_EQ(kOK, Search(L"upnp:class derivedfrom \"object.item\""));
    EXPECT_EQ(6u, m_returned);
    unsigned int items = 0;
    ASSERT_EQ(kOK, m_cds->GetNumberOfItems(&items));
    ASSERT_EQ(6u, items);
    for (unsigned int i = 0; i < items; ++i) {
        NmcCDSBaseObject item;
        ASSERT_EQ(kOK, m_cds->GetItem(i, &item));
        // A position of 0 means that the value starts with the scheme. An absent property fails as
        // well, since the marker text does not contain it.
        EXPECT_EQ(0u, Property(item, L"res").find(L"http://")) << Property(item, L"dc:title");
        EXPECT_NE(std::wstring::npos, Property(item, L"res@protocolInfo").find(L"http-get:*:"));
    }
    // The title holds characters that are escaped in the result's XML, which itself travels
    // escaped inside the SOAP answer. It matches only if both levels are undone exactly once.
    EXPECT_EQ(1u, Titles(NmcCDSBaseObject::eITEM).count(L"Tone 660 & <co> \u00fc"));

    ASSERT_EQ(kOK, Search(L"dc:title = \"Tone 440\""));
    EXPECT_EQ(1u, m_returned);
    // Comparing the whole set also shows that the six items of the earlier search are gone from
    // the result list.
    EXPECT_EQ(std::set<std::wstring>{L"Tone 440"}, Titles(NmcCDSBaseObject::eITEM));
}

TEST_F(NmcContentDirectoryPeerTest, ReadsTheOddFolderNameExactly)
{
    ASSERT_EQ(kOK, Search(L"upnp:class derivedfrom \"object.container\""));
    // Other containers match the search too, so only the presence of this title is checked. The
    // escapes keep the expected text independent of the source file's encoding.
    EXPECT_EQ(1u, Titles(NmcCDSBaseObject::eCONTAINER).count(L"\u00dcn\u00efc\u00f8d\u00e9 & <Odd> 'Names'"));
}

TEST_F(NmcContentDirectoryPeerTest, TellsItsCapabilitiesAndUpdateIDs)
{
    NmcString caps;
    ASSERT_EQ(kOK, m_cds->GetSearchCapabilities(&caps));
    EXPECT_NE(0u, caps.size());
    unsigned int before = 0;
    ASSERT_EQ(kOK, m_cds->GetSystemUpdateID(&before));

    // A file copied into the served tree is imported within a second or so.
    const std::string copy = NmcEnvironment("RIG_MEDIA_DIR") + "/Music/added-by-test.mp3";
    {
        // The inner block closes the stream, so the file is completely written before the wait
        // begins.
        std::ofstream out(copy, std::ios::binary);
        out << NmcRigMediaFile("Music/Artist One/Album A/01 - Tone 440.mp3");
    }
    // Starting from the old value makes the later comparison fail if no new ID is ever read.
    unsigned int after = before;
    EXPECT_TRUE(NmcWaitUntil(
        [&] { return m_cds->GetSystemUpdateID(&after) == kOK && after > before; }, 10000, 200));
    EXPECT_GT(after, before);
    // The copy is removed even when the wait failed, because the checks above don't end the test.
    // Left in place, it could add a seventh item to the search that expects six.
    EXPECT_EQ(0, std::remove(copy.c_str()));
}

TEST_F(NmcContentDirectoryPeerTest, AnUnknownObjectIsUPnPError701WithTheCountsCleared)
{
    // Nonzero starting values prove that the failed call clears the counts. If it left them alone,
    // the sum below would be 27.
    m_returned = m_total = m_update = 9;
    EXPECT_EQ(NmcOpStatus::eERR_701_NO_SUCH_OBJ,
              m_cds->Browse(L"no-such-object", L"BrowseDirectChildren", L"*", 0, 0, L"", &m_returned, &m_total,
                            &m_update));
    EXPECT_EQ(0u, m_returned + m_total + m_update);
}

}  // namespace
