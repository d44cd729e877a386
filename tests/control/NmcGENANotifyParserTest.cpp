/*
 * Feeds GENA property-set bodies to the notify parser and checks what lands in the property map.
 * The table's cases go through Read, which flattens the map to text or turns a failure into its
 * status number, so one table can hold good and bad bodies alike. The last test works one level
 * lower: it parses into a notify object, reads the properties by index and prints them to the
 * captured log.
 */
#include <gtest/gtest.h>

#include <string>

#include <boost/make_shared.hpp>

#include "control/NmcGENANotifyParser.h"
#include "platform/NmcCom.h"
#include "support/NmcLogCapture.h"

namespace {

// The XML declaration and its line break are the first 22 characters; the DOCTYPE case cuts them
// off with substr(22) to put its own prologue in front.
const std::string kOpen = "<?xml version=\"1.0\"?>\n<e:propertyset xmlns:e=\"urn:schemas-upnp-org:event-1-0\">";
const std::string kClose = "</e:propertyset>";

std::string Property(const std::string& inner)
{
    return "<e:property>" + inner + "</e:property>";
}

// The entries as "name=value;" in map order, or the status when the parse failed.
std::string Read(const std::string& body, unsigned long seq = 7)
{
    boost::shared_ptr<NmcGENAPropertyMap> values = boost::make_shared<NmcGENAPropertyMap>();
    const NmcOpStatus::nmcStatus status = NmcGENANotifyParser().Parse(body.c_str(), seq, &values);
    if (status != NmcOpStatus::eSUCCESS) {
        // A refused body must leave nothing in the map, even if the error comes late in the text.
        EXPECT_TRUE(values->empty());
        return "status " + std::to_string(status);
    }
    std::string text;
    for (const auto& entry : *values) {
        EXPECT_EQ(seq, entry.second.m_seq);
        text += std::string(entry.first.begin(), entry.first.end()) + "=" +
                std::string(entry.second.m_value.begin(), entry.second.m_value.end()) + ";";
    }
    return text;
}

struct ParseCase {
    const char* what;
    std::string body;
    std::string expected;
};

TEST(NmcGENANotifyParserTest, ReadsPropertySetsAndRefusesMalformedOnes)
{
    // The map sorts by name, so Mute comes out before Volume though it was sent second. A property
    // has to hold exactly one variable, while an empty variable is a valid empty value. The
    // namespace decides between two failures at the root: a wrong name in the right namespace
    // gives 185, the right name in a wrong one gives 83.
    const ParseCase cases[] = {
        {"two properties", kOpen + Property("<Volume>5</Volume>") + Property("<Mute>0</Mute>") + kClose,
         "Mute=0;Volume=5;"},
        {"two variables in one property", kOpen + Property("<Volume>5</Volume><Mute>0</Mute>") + kClose,
         "status 185"},
        {"empty property set", kOpen + kClose, "status 185"},
        {"empty property", kOpen + Property("") + kClose, "status 185"},
        {"empty variable", kOpen + Property("<Volume/>") + kClose, "Volume=;"},
        {"nested elements ignored", kOpen + Property("<Volume><inner>x</inner>5</Volume>") + kClose, "Volume=5;"},
        {"later value wins", kOpen + Property("<Volume>5</Volume>") + Property("<Volume>6</Volume>") + kClose,
         "Volume=6;"},
        {"escaped LastChange kept as text",
         kOpen + Property("<LastChange>&lt;Event&gt;&lt;Volume val=\"3\"/&gt;&lt;/Event&gt;</LastChange>") + kClose,
         "LastChange=<Event><Volume val=\"3\"/></Event>;"},
        {"unprefixed default namespace",
         "<propertyset xmlns=\"urn:schemas-upnp-org:event-1-0\"><property><A>1</A></property></propertyset>",
         "A=1;"},
        {"properties of another namespace skipped",
         kOpen + "<x:property xmlns:x=\"urn:other\"><A>1</A></x:property>" + Property("<B>2</B>") + kClose, "B=2;"},
        {"only properties of another namespace",
         kOpen + "<x:property xmlns:x=\"urn:other\"><A>1</A></x:property>" + kClose, "status 185"},
        {"root of another name", "<e:other xmlns:e=\"urn:schemas-upnp-org:event-1-0\"><e:property><A>1</A>"
                                 "</e:property></e:other>",
         "status 185"},
        {"root in the wrong namespace", "<e:propertyset xmlns:e=\"urn:other\"><e:property><A>1</A></e:property>"
                                        "</e:propertyset>",
         "status 83"},
        {"not well-formed", kOpen + Property("<Volume>5</Mute>") + kClose, "status 83"},
        {"a DOCTYPE with entities",
         "<?xml version=\"1.0\"?><!DOCTYPE e:propertyset [<!ENTITY a \"aaaaaaaaaa\">]>" + kOpen.substr(22) +
             Property("<A>&a;</A>") + kClose,
         "status 83"},
        {"text up to the first NUL", kOpen + Property("<A>1</A>") + kClose + std::string(1, '\0') + "junk", "A=1;"},
    };
    // The copy by size keeps the bytes behind an embedded NUL; Read then hands over c_str(), so
    // the parser has to stop there and "junk" does not spoil the document.
    for (const ParseCase& c : cases)
        EXPECT_EQ(c.expected, Read(std::string(c.body.c_str(), c.body.size()))) << c.what;
}

TEST(NmcGENANotifyParserTest, EveryEntryCarriesTheNotifysSequenceNumber)
{
    // 4000000000 is above the signed 32-bit limit of 2147483647 but fits an unsigned 32-bit
    // number; Read compares it in each entry.
    EXPECT_EQ("A=1;B=2;", Read(kOpen + Property("<A>1</A>") + Property("<B>2</B>") + kClose, 4000000000ul));
    EXPECT_EQ("A=1;", Read(kOpen + Property("<A>1</A>") + kClose, 0));
}

TEST(NmcGENANotifyParserTest, EntriesAreAddedToTheGivenMap)
{
    boost::shared_ptr<NmcGENAPropertyMap> values = boost::make_shared<NmcGENAPropertyMap>();
    (*values)[L"Kept"] = NmcGENAPropertyValue{1, L"k"};
    const std::string body = kOpen + Property("<A>1</A>") + kClose;
    ASSERT_EQ(NmcOpStatus::eSUCCESS, NmcGENANotifyParser().Parse(body.c_str(), 3, &values));
    // Kept plus A: Parse adds to the map and does not clear it first.
    EXPECT_EQ(2u, values->size());
}

TEST(NmcGENANotifyParserTest, TheDebugPrinterWritesEveryProperty)
{
    NmcLogCapture log;
    NmcGENANotify notify;
    const std::string body = kOpen + Property("<Volume>5</Volume>") + kClose;
    // ParseDocument is called directly here, so the test opens COM itself. CoUninitialize comes
    // before the assertions because a failing ASSERT returns at once and would skip it.
    CoInitialize(nullptr);
    nmcXMLParserErrorInfo record;
    const HRESULT result = NmcGENANotifyParser::ParseDocument(body.c_str(), &record, notify.GetContent());
    CoUninitialize();
    ASSERT_EQ(S_OK, result);
    ASSERT_EQ(1u, notify.GetPropertyCount());
    std::wstring name;
    std::wstring value;
    EXPECT_EQ(1, notify.GetProperty(0, &name, &value));
    // Index 1 is one past the single property and is answered with 0.
    EXPECT_EQ(0, notify.GetProperty(1, &name, &value));
    NmcGENANotifyParser::DumpNotify(notify);
    EXPECT_NE(std::string::npos, log.Text().find("1, <property>\n\t1, Volume\n\t1, 5\n"));
}

}  // namespace
