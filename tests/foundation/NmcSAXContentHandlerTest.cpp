/*
 * Runs small documents through the XML parser and checks which builder calls the content handler
 * makes, in what order and with what text. Parse sends the bytes to a recording builder and an
 * error record, and the tests then read both. A recorded start holds the path, the namespace in
 * braces with the qualified name, the local name and the attributes; a recorded end holds the
 * collected text in brackets. The last group calls the error handlers directly, without a parse.
 */
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "foundation/NmcSAXContentHandler.h"
#include "foundation/NmcXMLUtil.h"
#include "support/NmcXMLTestSupport.h"

namespace {

class NmcSAXContentHandlerTest : public ::testing::Test {
protected:
    HRESULT Parse(const char* body) { return m_util.ParseBytes(body, &m_builder, &m_record); }
    std::vector<std::wstring> Events() const { return m_builder.Events(); }

    // Declared first, so it is constructed before the parser helper and destroyed after it.
    NmcScopedCom m_com;
    NmcXMLUtil m_util;
    NmcRecordingBuilder m_builder;
    nmcXMLParserErrorInfo m_record;
};

TEST_F(NmcSAXContentHandlerTest, EndElementGetsOnlyTheTextAfterTheLastChild)
{
    ASSERT_EQ(S_OK, Parse("<a>x<b>y</b>z</a>"));
    // The x is dropped when b starts, so the end of a reports z alone and not "xz".
    const std::vector<std::wstring> expected = {
        L"StartDocument", L"Start /a {}a a", L"Start /a/b {}b b", L"End /a/b {}b [y]", L"End /a {}a [z]",
        L"EndDocument",
    };
    EXPECT_EQ(expected, Events());
}

TEST_F(NmcSAXContentHandlerTest, TextIsKeptAsDeliveredAndEmptyWhenThereIsNone)
{
    ASSERT_EQ(S_OK, Parse("<a><b>  two\n lines &amp; more  </b><c/><d></d></a>"));
    const std::vector<std::wstring> events = Events();
    // SAX may deliver text in several pieces, for instance around an entity, so the handler has to
    // join them. The line break and the outer blanks stay.
    EXPECT_EQ(L"End /a/b {}b [  two\n lines & more  ]", events[3]);
    EXPECT_EQ(L"End /a/c {}c []", events[5]);
    EXPECT_EQ(L"End /a/d {}d []", events[7]);
    EXPECT_EQ(L"End /a {}a []", events[8]);
}

// Takes every element's text away, as a builder keeping a long text does.
class TakingBuilder : public NmcRecordingBuilder {
public:
    // The text comes by non-const reference, so the builder may move it out. A moved-from string
    // has no specified content, and the handler has to clear it before collecting the next text.
    HRESULT EndElementTakingText(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                                 const NmcXMLElementStack&, std::wstring& text) override
    {
        m_taken.push_back(std::move(text));
        return S_OK;
    }

    std::vector<std::wstring> m_taken;
};

TEST(NmcSAXContentHandlerTaking, ABuilderMayTakeTheTextAndTheNextTextStartsEmpty)
{
    NmcScopedCom com;
    NmcXMLUtil util;
    TakingBuilder builder;
    nmcXMLParserErrorInfo record;
    ASSERT_EQ(S_OK, util.ParseBytes("<a><b>one &amp; two</b><c/>three</a>", &builder, &record));
    // One entry for each end tag in order: b, then the empty c, then a with what followed its last
    // child.
    const std::vector<std::wstring> expected = {L"one & two", L"", L"three"};
    EXPECT_EQ(expected, builder.m_taken);
}

TEST_F(NmcSAXContentHandlerTest, BuilderSeesNamesWithTheirNamespacesAndAttributes)
{
    ASSERT_EQ(S_OK, Parse("<s:Envelope xmlns:s=\"urn:env\" s:encodingStyle=\"enc\"><s:Body xmlns=\"urn:b\">"
                          "<Item id=\"1\"/></s:Body></s:Envelope>"));
    const std::vector<std::wstring> events = Events();
    // The xmlns declarations are not listed among the attributes. The default namespace set on
    // Body reaches Item but neither the prefixed Body itself nor the unprefixed id attribute.
    EXPECT_EQ(L"Start /Envelope {urn:env}s:Envelope Envelope {urn:env}s:encodingStyle=enc", events[1]);
    EXPECT_EQ(L"Start /Envelope/Body {urn:env}s:Body Body", events[2]);
    EXPECT_EQ(L"Start /Envelope/Body/Item {urn:b}Item Item {}id=1", events[3]);
    EXPECT_EQ(L"End /Envelope/Body/Item {urn:b}Item []", events[4]);
}

TEST_F(NmcSAXContentHandlerTest, ASkippedSubtreeIsSilentAndTheStackStaysBalanced)
{
    m_builder.SkipAt(L"/r/s");
    ASSERT_EQ(S_OK, Parse("<r>before<s>in<t>deep</t><s>again</s>tail</s>after<u>x</u>end</r>"));
    // The builder still sees the start of the skipped element but no end for it. The nested s
    // closes inside the skipped part, so its end tag must not end the skip: "tail" would show
    // otherwise. The path /r/u proves that the skipped names have left the stack.
    const std::vector<std::wstring> expected = {
        L"StartDocument", L"Start /r {}r r", L"Start /r/s {}s s", L"Start /r/u {}u u", L"End /r/u {}u [x]",
        L"End /r {}r [end]", L"EndDocument",
    };
    EXPECT_EQ(expected, Events());
}

TEST_F(NmcSAXContentHandlerTest, TextCollectedAfterASkippedSubtreeStartsAfterIt)
{
    m_builder.SkipAt(L"/r/s");
    ASSERT_EQ(S_OK, Parse("<r>before<s>in</s>after</r>"));
    // Index 3 is the end of r, because the skipped element added a start and no end.
    EXPECT_EQ(L"End /r {}r [after]", Events()[3]);
}

TEST_F(NmcSAXContentHandlerTest, NoBuilderIsRefusedAtTheStart)
{
    const HRESULT result = m_util.ParseBytes("<a/>", nullptr, &m_record);
    EXPECT_EQ(E_FAIL, result);
    EXPECT_EQ(NmcOpStatus::eERR_XML_SYNTAX_ERROR, m_util.ConvertHResult(result));
    EXPECT_EQ(0, m_record.message.compare(L"pointer to XMLRootElementBuilder is null."));
    EXPECT_EQ(E_FAIL, m_record.result);
    EXPECT_EQ(1, m_record.line);
    EXPECT_EQ(1, m_record.column);
}

TEST_F(NmcSAXContentHandlerTest, ABuilderWithoutTargetRefusesWithItsName)
{
    m_builder.RefuseTarget(L"RootDevice");
    EXPECT_EQ(E_FAIL, Parse("<root/>"));
    EXPECT_EQ(0, m_record.message.compare(L"pointer to RootDevice is null."));
    EXPECT_EQ(E_FAIL, m_record.result);
    // The target is checked before StartDocument is recorded, so the builder has no event at all.
    EXPECT_TRUE(Events().empty());
}

TEST_F(NmcSAXContentHandlerTest, ABuilderFailureIsRecordedWhereItHappened)
{
    const struct {
        NmcRecordingBuilder::FailAt when;
        const wchar_t* path;
        int line;
        int column;
    } cases[] = {
        {NmcRecordingBuilder::kStartElement, L"/root/device/UDN", 3, 5},
        {NmcRecordingBuilder::kEndElement, L"/root/device/UDN", 3, 11},
        {NmcRecordingBuilder::kEndDocument, L"", 4, 18},
    };
    for (const auto& c : cases) {
        NmcRecordingBuilder builder;
        builder.FailAtPath(c.when, c.path, L"invalid namespace");
        // A stale line number, to show that each parse overwrites what an earlier one left.
        m_record.line = 99;
        const HRESULT result =
            m_util.ParseBytes("<root>\n <device>\n    <UDN>x</UDN>\n </device></root>", &builder, &m_record);
        EXPECT_EQ(E_FAIL, result);
        EXPECT_EQ(0, m_record.message.compare(L"invalid namespace"));
        EXPECT_EQ(E_FAIL, m_record.result);
        EXPECT_EQ(c.line, m_record.line) << c.when;
        EXPECT_EQ(c.column, m_record.column) << c.when;
    }
}

TEST_F(NmcSAXContentHandlerTest, AFailureStopsTheBuilderCalls)
{
    // Even with an empty message the failure has to stop the parse, so the result code and not the
    // text tells that something failed.
    m_builder.FailAtPath(NmcRecordingBuilder::kStartElement, L"/a/b", L"");
    EXPECT_EQ(E_FAIL, Parse("<a><b><c/></b><d/></a>"));
    const std::vector<std::wstring> expected = {L"StartDocument", L"Start /a {}a a", L"Start /a/b {}b b"};
    EXPECT_EQ(expected, Events());
    EXPECT_EQ(0, m_record.message.compare(L""));
    EXPECT_EQ(E_FAIL, m_record.result);
}

TEST_F(NmcSAXContentHandlerTest, AReaderErrorIsRecordedByTheErrorHandler)
{
    // The column is that of the name c in the end tag, after the two characters that open it. The
    // record holds the reader's own code here, not E_FAIL.
    EXPECT_EQ(kNmcSAXErrorSyntax, Parse("<a>\n<b></c></a>"));
    EXPECT_EQ(2, m_record.line);
    EXPECT_EQ(6, m_record.column);
    EXPECT_EQ(0, m_record.message.compare(L"mismatched tag"));
    EXPECT_EQ(kNmcSAXErrorSyntax, m_record.result);
}

TEST(NmcSAXErrorReporter, AttachingARecordClearsIt)
{
    nmcXMLParserErrorInfo record;
    record.line = 4;
    record.column = 5;
    record.message = L"old";
    record.result = E_FAIL;
    NmcSAXErrorHandler handler;
    // Clearing on attachment lets a record be used again without an old failure showing through.
    handler.SetErrorRecord(&record);
    EXPECT_EQ(0, record.line);
    EXPECT_EQ(0, record.column);
    EXPECT_EQ(0u, record.message.size());
    EXPECT_EQ(S_OK, record.result);
}

TEST(NmcSAXErrorReporter, TheErrorHandlerLeavesABuilderRefusalToTheContentHandler)
{
    nmcXMLParserErrorInfo record;
    NmcSAXErrorHandler handler;
    handler.SetErrorRecord(&record);
    // E_FAIL marks a refusal by the builder, which the content handler records itself. Writing
    // here too would replace its message, so the record stays untouched.
    EXPECT_EQ(S_OK, handler.fatalError(nullptr, L"ignored", E_FAIL));
    EXPECT_EQ(0u, record.message.size());
    EXPECT_EQ(S_OK, handler.fatalError(nullptr, L"reader", kNmcSAXErrorSyntax));
    EXPECT_EQ(0, record.message.compare(L"reader"));
    EXPECT_EQ(kNmcSAXErrorSyntax, record.result);

    NmcSAXErrorHandler detached;
    // Without a record the error is accepted and goes nowhere.
    EXPECT_EQ(S_OK, detached.fatalError(nullptr, L"nowhere", kNmcSAXErrorSyntax));
}

TEST(NmcSAXErrorReporter, ReportErrorAlwaysRecordsE_FAIL)
{
    nmcXMLParserErrorInfo record;
    NmcSAXContentHandler handler;
    handler.SetErrorRecord(&record);
    // The code passed in is not kept, and without a locator the position stays at 0.
    handler.ReportError(nullptr, kNmcSAXErrorSyntax);
    EXPECT_EQ(E_FAIL, record.result);
    EXPECT_EQ(0u, record.message.size());
    EXPECT_EQ(0, record.line);
}

}  // namespace
