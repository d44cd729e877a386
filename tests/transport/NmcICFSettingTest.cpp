/*
 * Checks the process-wide firewall setting and how its backend choice decides which object
 * NmcICFBackend::Get() hands out. The tests share one singleton, so a value set in one would still
 * be there in the next; the fixture's destructor therefore puts the setting back to enabled with
 * value 1 and backend none after each test.
 */
#include <gtest/gtest.h>

#include "NmcICFSetting.h"
#include "platform/NmcICFBackend.h"
#include "platform/NmcICFNftBackend.h"

namespace {

class NmcICFSettingTest : public ::testing::Test {
protected:
    ~NmcICFSettingTest() override
    {
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->Enable(1));
        EXPECT_EQ(NmcOpStatus::eSUCCESS, NmcICFSetting::GetInstance()->SetBackend(NmcICFSetting::eBACKEND_NONE));
    }
};

TEST_F(NmcICFSettingTest, EnableKeepsTheCloseAtShutdownValue)
{
    NmcICFSetting* setting = NmcICFSetting::GetInstance();
    EXPECT_EQ(setting, NmcICFSetting::GetInstance());
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->Enable(0));
    // Starting at 7, which is neither 0 nor 1, shows that IsEnabled really wrote the value. The
    // disabled test uses the same start to show that nothing was written.
    int closeAtShutdown = 7;
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->IsEnabled(&closeAtShutdown));
    EXPECT_EQ(0, closeAtShutdown);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->Enable(1));
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->IsEnabled(&closeAtShutdown));
    EXPECT_EQ(1, closeAtShutdown);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->IsEnabled(nullptr));
}

TEST_F(NmcICFSettingTest, DisabledTheSettingSaysSoAndWritesNothing)
{
    NmcICFSetting* setting = NmcICFSetting::GetInstance();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->Disable());
    int closeAtShutdown = 7;
    EXPECT_EQ(NmcOpStatus::eERR_ICF_DISABLED, setting->IsEnabled(&closeAtShutdown));
    EXPECT_EQ(7, closeAtShutdown);
}

TEST_F(NmcICFSettingTest, TheBackendSettingChoosesTheFirewall)
{
    NmcICFSetting* setting = NmcICFSetting::GetInstance();
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->SetBackend(NmcICFSetting::eBACKEND_NFTABLES));
    EXPECT_TRUE(dynamic_cast<NmcICFNftBackend*>(NmcICFBackend::Get().get()) != nullptr);
    // The value 5 is refused, and the cast after it proves that the refusal left the nftables
    // choice in force.
    EXPECT_EQ(NmcOpStatus::eERR_INVALID_PARAM, setting->SetBackend(static_cast<NmcICFSetting::nmcBackend>(5)));
    EXPECT_TRUE(dynamic_cast<NmcICFNftBackend*>(NmcICFBackend::Get().get()) != nullptr);
    EXPECT_EQ(NmcOpStatus::eSUCCESS, setting->SetBackend(NmcICFSetting::eBACKEND_NONE));
    EXPECT_TRUE(dynamic_cast<NmcICFNoFirewall*>(NmcICFBackend::Get().get()) != nullptr);
}

}  // namespace
