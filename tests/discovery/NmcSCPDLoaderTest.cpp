#include <gtest/gtest.h>

#include <boost/make_shared.hpp>
#include <string>

#include "discovery/NmcSCPDLoader.h"

namespace {

const char* const kMinimal =
    "<?xml version=\"1.0\"?>\n"
    "<scpd xmlns=\"urn:schemas-upnp-org:service-1-0\">"
    "<specVersion><major>1</major><minor>0</minor></specVersion>"
    "<actionList><action><name>Play</name><argumentList>"
    "<argument><name>InstanceID</name><direction>in</direction>"
    "<relatedStateVariable>A_ARG_TYPE_InstanceID</relatedStateVariable></argument>"
    "</argumentList></action></actionList>"
    "<serviceStateTable><stateVariable sendEvents=\"no\"><name>A_ARG_TYPE_InstanceID</name>"
    "<dataType>ui4</dataType></stateVariable></serviceStateTable></scpd>";

}  // namespace

TEST(NmcSCPDLoaderTest, MinimalServiceDescriptionBuildsAndValidates)
{
    boost::shared_ptr<SCPDElement> model = boost::make_shared<SCPDElement>();
    NmcSCPDLoader loader;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, loader.Build(kMinimal, model));
    ASSERT_EQ(1u, model->actionList.GetCount());
    EXPECT_EQ(L"Play", *model->actionList.GetLast()->At(0)->name.GetLast());
    EXPECT_EQ(1u, model->serviceStateTable.GetLast()->GetCount());
}
