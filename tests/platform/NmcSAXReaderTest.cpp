/*
 * Drives the SAX reader with small documents and compares what its handlers receive. Bytes parses
 * raw bytes, decoded by their byte order mark or XML declaration; Wide parses text that is already
 * decoded. The Recorder is both content and error handler and turns each event into a string, so a
 * whole parse can be compared with a list. A parse that fails returns an error code and gives the
 * same code to fatalError together with the position. The later tests cover the bounds: entity
 * declarations, external DTDs and nesting depth.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "support/NmcTestSupport.h"
#include "platform/NmcCom.h"
#include "platform/NmcSAXReader.h"

namespace {

std::wstring Text(const wchar_t* text, int length)
{
    // Goes by the given length and does not look for a terminator.
    return std::wstring(text, static_cast<size_t>(length));
}

// Writes the events down as text; adjacent character data is joined, since expat
// delivers it in pieces wherever it likes.
class Recorder : public NmcSAXContentHandlerInterface, public NmcSAXErrorHandlerInterface {
public:
    // The pointer is kept, not copied, because startElement asks it for the position later. It
    // therefore has to arrive before the first element.
    HRESULT putDocumentLocator(const NmcSAXLocator* locator) override
    {
        m_locator = locator;
        m_events.push_back(L"locator");
        return S_OK;
    }
    HRESULT startDocument() override
    {
        // The event is noted before the chosen failure is returned, so a test can see that the
        // failing callback was reached.
        m_events.push_back(L"startDocument");
        return m_failAt == L"startDocument" ? m_failure : S_OK;
    }
    HRESULT endDocument() override
    {
        m_events.push_back(L"endDocument");
        return m_failAt == L"endDocument" ? m_failure : S_OK;
    }
    HRESULT startElement(const wchar_t* uri, int uriLength, const wchar_t* localName, int localNameLength,
                         const wchar_t* qName, int qNameLength, const NmcSAXAttributes* attributes) override
    {
        // An element reads as its URI in braces, its qualified name and its local name. Each
        // attribute follows as {URI}qualified(local)=value, so an id of 7 without a namespace
        // becomes {}id(id)=7.
        std::wstring event = L"<{" + Text(uri, uriLength) + L"}" + Text(qName, qNameLength) + L" " +
                             Text(localName, localNameLength);
        // If getLength fails and leaves this at -1, the loop below does not run on a made-up
        // count.
        int count = -1;
        EXPECT_EQ(S_OK, attributes->getLength(&count));
        for (int i = 0; i < count; ++i) {
            const wchar_t* text[4];
            int length[4];
            EXPECT_EQ(S_OK, attributes->getURI(i, &text[0], &length[0]));
            EXPECT_EQ(S_OK, attributes->getQName(i, &text[1], &length[1]));
            EXPECT_EQ(S_OK, attributes->getLocalName(i, &text[2], &length[2]));
            EXPECT_EQ(S_OK, attributes->getValue(i, &text[3], &length[3]));
            event += L" {" + Text(text[0], length[0]) + L"}" + Text(text[1], length[1]) + L"(" +
                     Text(text[2], length[2]) + L")=" + Text(text[3], length[3]);
        }
        Push(event);
        RememberPosition();
        // Compared by local name, so the prefix of an element does not matter. The event and its
        // position are already stored at this point.
        return m_failAt == Text(localName, localNameLength) ? m_failure : S_OK;
    }
    HRESULT endElement(const wchar_t* uri, int uriLength, const wchar_t*, int, const wchar_t* qName,
                       int qNameLength) override
    {
        // The local name is left out of end events; the leading sign is enough to tell them from
        // start events.
        Push(L">{" + Text(uri, uriLength) + L"}" + Text(qName, qNameLength));
        return S_OK;
    }
    HRESULT characters(const wchar_t* text, int length) override
    {
        // Counts every call, including those whose text is joined to the event before, because
        // some tests check how finely the reader splits text.
        ++m_textPieces;
        // Text events are the ones that start with a quote. New text goes in front of the closing
        // quote, so "ab" followed by c becomes "abc". An element event in between starts a new
        // text event.
        if (!m_events.empty() && m_events.back().compare(0, 1, L"\"") == 0)
            m_events.back().insert(m_events.back().size() - 1, text, length);
        else
            m_events.push_back(L"\"" + Text(text, length) + L"\"");
        return S_OK;
    }
    HRESULT fatalError(const NmcSAXLocator* locator, const wchar_t* message, HRESULT result) override
    {
        ++m_fatalErrors;
        // Message and position are copied during the call, so the tests can compare them after the
        // parse has ended.
        m_message = message;
        m_result = result;
        locator->getLineNumber(&m_line);
        locator->getColumnNumber(&m_column);
        return S_OK;
    }

    // Start and end tags go through here; text does not, since it may have to join the last event.
    void Push(const std::wstring& event) { m_events.push_back(event); }
    void RememberPosition()
    {
        int line = 0, column = 0;
        // Stored as line:column, for example 2:3, one entry for each start tag in document order.
        m_locator->getLineNumber(&line);
        m_locator->getColumnNumber(&column);
        m_positions.push_back(std::to_wstring(line) + L":" + std::to_wstring(column));
    }
    // The element events only, without locator and document events.
    std::vector<std::wstring> Content() const
    {
        std::vector<std::wstring> content;
        for (const std::wstring& event : m_events) {
            // Leaves out the three events that every complete parse has, so expected lists need
            // only name elements and text.
            if (event != L"locator" && event != L"startDocument" && event != L"endDocument")
                content.push_back(event);
        }
        return content;
    }
    std::wstring AllText() const
    {
        std::wstring text;
        for (const std::wstring& event : m_events) {
            // Strips the quotes at both ends of each text event and runs the texts together, even
            // where elements lie between them.
            if (event.compare(0, 1, L"\"") == 0)
                text += event.substr(1, event.size() - 2);
        }
        return text;
    }

    // Not owned; it belongs to the reader's side and is used only while a parse runs.
    const NmcSAXLocator* m_locator = nullptr;
    std::vector<std::wstring> m_events;
    std::vector<std::wstring> m_positions;
    // The local name of a start tag, or startDocument or endDocument, at which the callback
    // returns m_failure. Left empty, it matches nothing and each callback succeeds.
    std::wstring m_failAt;
    HRESULT m_failure = E_FAIL;
    int m_fatalErrors = 0;
    int m_textPieces = 0;
    std::wstring m_message;
    HRESULT m_result = S_OK;
    int m_line = 0;
    int m_column = 0;
};

// Holds a reader with m_recorder attached as both handlers. COM is initialised before the reader
// is created, because creation fails without it, and TearDown balances that call.
class NmcSAXReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        CoInitialize(nullptr);
        ASSERT_EQ(S_OK, NmcSAXReader::CreateInstance(m_reader));
        Listen(m_recorder);
    }
    void TearDown() override { CoUninitialize(); }

    // The recorder receives the events and the failure of the next parses.
    void Listen(Recorder& recorder)
    {
        // The reader gets bare pointers, so a recorder must live as long as the parses it listens
        // to. The loops below attach a new one before each parse, which also keeps the events and
        // counts of the rows apart.
        m_reader->putContentHandler(&recorder);
        m_reader->putErrorHandler(&recorder);
    }

    HRESULT Bytes(const std::string& bytes) { return m_reader->parseBytes(bytes.data(), bytes.size()); }
    // The length counts wide characters here, while Bytes passes a count of bytes.
    HRESULT Wide(const std::wstring& text) { return m_reader->parseText(text.data(), text.size()); }

    std::unique_ptr<NmcSAXReader> m_reader;
    Recorder m_recorder;
};

TEST(NmcSAXReader, CreationNeedsCOMOnTheCallingThread)
{
    // Both start with the opposite of the expected result, so a call that never ran would show up
    // as a failure.
    HRESULT without = S_OK;
    HRESULT with = E_FAIL;
    // COM is initialised per thread, so a new thread is sure to start without it whatever the main
    // thread has done. The join comes before the results are read.
    std::thread([&] {
        std::unique_ptr<NmcSAXReader> reader;
        without = NmcSAXReader::CreateInstance(reader);
        EXPECT_EQ(nullptr, reader);
        CoInitialize(nullptr);
        with = NmcSAXReader::CreateInstance(reader);
        EXPECT_NE(nullptr, reader);
        CoUninitialize();
    }).join();
    EXPECT_EQ(CO_E_NOTINITIALIZED, without);
    EXPECT_EQ(S_OK, with);
}

TEST_F(NmcSAXReaderTest, DeliversNamespaceURILocalAndQualifiedNames)
{
    // A default namespace, two prefixes, the built-in xml prefix and an empty xmlns that cancels
    // the default for one element.
    const std::string document =
        "<?xml version=\"1.0\"?>\n"
        "<DIDL-Lite xmlns=\"urn:d\" xmlns:dc=\"urn:dc\" xmlns:av=\"urn:av\">"
        "<item id=\"7\" av:flag=\"1\" xml:lang=\"en\"><dc:title>T</dc:title><plain xmlns=\"\"/></item>"
        "</DIDL-Lite>";
    ASSERT_EQ(S_OK, Bytes(document));
    // An attribute without a prefix has no namespace even below a default one, so id gets empty
    // braces while item gets urn:d. The xmlns declarations are not listed as attributes.
    const std::vector<std::wstring> expected = {
        L"<{urn:d}DIDL-Lite DIDL-Lite",
        L"<{urn:d}item item {}id(id)=7 {urn:av}av:flag(flag)=1 "
        L"{http://www.w3.org/XML/1998/namespace}xml:lang(lang)=en",
        L"<{urn:dc}dc:title title",
        L"\"T\"",
        L">{urn:dc}dc:title",
        L"<{}plain plain",
        L">{}plain",
        L">{urn:d}item",
        L">{urn:d}DIDL-Lite",
    };
    EXPECT_EQ(expected, m_recorder.Content());
    // The locator comes before startDocument, so a handler can ask for the position from the first
    // event on.
    EXPECT_EQ(L"locator", m_recorder.m_events.front());
    EXPECT_EQ(L"startDocument", m_recorder.m_events[1]);
    EXPECT_EQ(L"endDocument", m_recorder.m_events.back());
    EXPECT_EQ(0, m_recorder.m_fatalErrors);
}

TEST_F(NmcSAXReaderTest, AttributeIndexOutsideTheTagIsRefused)
{
    // Tries the bad arguments from inside the callback, where the attribute list is valid, and
    // keeps the results for checking after the parse.
    class Probe : public Recorder {
    public:
        HRESULT startElement(const wchar_t*, int, const wchar_t*, int, const wchar_t*, int,
                             const NmcSAXAttributes* attributes) override
        {
            const wchar_t* text = L"untouched";
            int length = 99;
            // The tag has a single attribute, so 1 is the first index past the end.
            m_results.push_back(attributes->getValue(1, &text, &length));
            m_results.push_back(attributes->getValue(-1, &text, &length));
            // The index is valid here and only the text pointer is null. The length must stay
            // unwritten as well, which the next line checks together with the text.
            m_results.push_back(attributes->getQName(0, nullptr, &length));
            m_untouched = text == std::wstring(L"untouched") && length == 99;
            return S_OK;
        }
        std::vector<HRESULT> m_results;
        bool m_untouched = false;
    } probe;
    m_reader->putContentHandler(&probe);
    ASSERT_EQ(S_OK, Bytes("<a x='1'/>"));
    EXPECT_EQ((std::vector<HRESULT>{E_INVALIDARG, E_INVALIDARG, E_POINTER}), probe.m_results);
    EXPECT_TRUE(probe.m_untouched);
}

TEST_F(NmcSAXReaderTest, LocatorGivesLineAndColumnFromOne)
{
    ASSERT_EQ(S_OK, Bytes("<a>\n  <b/>\n<c/></a>"));
    EXPECT_EQ((std::vector<std::wstring>{L"1:1", L"2:3", L"3:1"}), m_recorder.m_positions);
}

TEST_F(NmcSAXReaderTest, EntityAndCharacterReferencesAndCDATAReachTheText)
{
    // The hexadecimal reference is U+263A and the decimal 65 is a capital A. The tag inside the
    // CDATA section is plain text and must not cause an element event.
    ASSERT_EQ(S_OK, Bytes("<a>&lt;&amp;&#x263A;&#65;<![CDATA[<raw>]]></a>"));
    EXPECT_EQ(L"<&\u263AA<raw>", m_recorder.AllText());
}

TEST_F(NmcSAXReaderTest, TextArrivesInFewPiecesWhateverItsEntities)
{
    // Expat reports each entity reference and CDATA section apart; an escaped
    // document in an element would otherwise reach the handler in thousands of pieces.
    ASSERT_EQ(S_OK, Bytes("<a>x&lt;y&amp;z<![CDATA[<c>]]><b/>w&gt;v</a>"));
    // Everything before the b element arrives in one call, though it holds two entity references
    // and a CDATA section. The element forces the gathered text out, and the rest makes the second
    // call.
    EXPECT_EQ(2, m_recorder.m_textPieces);
    // Gathered text must be delivered before the next tag, or it would appear inside or behind the
    // b element.
    const std::vector<std::wstring> expected = {L"<{}a a", L"\"x<y&z<c>\"", L"<{}b b", L">{}b", L"\"w>v\"",
                                                L">{}a"};
    EXPECT_EQ(expected, m_recorder.Content());

    // A long text comes in pieces of many thousand characters, all of it.
    Recorder longText;
    // A new recorder is used because m_recorder has already counted two pieces.
    Listen(longText);
    std::string escaped;
    std::wstring decoded;
    // 40000 rounds decode to 120000 characters, three for each round.
    for (int i = 0; i < 40000; ++i) {
        escaped += "ab&lt;";
        decoded += L"ab<";
    }
    ASSERT_EQ(S_OK, Bytes("<a>" + escaped + "</a>"));
    EXPECT_EQ(decoded, longText.AllText());
    // Between 2 and 10 pieces for 120000 characters means 12000 or more in each on average, and
    // also that the reader does not hold back the whole text until the end.
    EXPECT_GE(longText.m_textPieces, 2);
    EXPECT_LE(longText.m_textPieces, 10);
}

// One document as encoded bytes and the text it must decode to; the name only labels a failure.
struct EncodingCase {
    const char* name;
    std::string bytes;
    std::wstring text;
};

TEST_F(NmcSAXReaderTest, ByteFormDecodesTheDeclaredEncoding)
{
    // In the trail byte row, 0x5C alone would be an ASCII backslash, but after the lead byte 0x83
    // it is the second half of U+30BD. The UTF-16 row needs its length of 18 spelled out because
    // every ASCII character in it carries a zero byte.
    const EncodingCase cases[] = {
        {"UTF-8 by default", "<a>gr\xC3\xBC\xC3\x9F \xF0\x9F\x8E\xB5</a>", L"gr\u00FC\u00DF \U0001F3B5"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<a>\xE2\x82\xAC</a>", L"\u20AC"},
        {"ISO-8859-1", "<?xml version='1.0' encoding='ISO-8859-1'?><a>gr\xFC\xDF</a>", L"gr\u00FC\u00DF"},
        {"US-ASCII", "<?xml version='1.0' encoding='US-ASCII'?><a>plain</a>", L"plain"},
        {"windows-1252", "<?xml version='1.0' encoding='windows-1252'?><a>\x80 \xE9</a>", L"\u20AC \u00E9"},
        {"Shift_JIS", "<?xml version='1.0' encoding='Shift_JIS'?><a>\x93\xFA\x96\x7B\x8C\xEA \xB1\xB2</a>",
         L"\u65E5\u672C\u8A9E \uFF71\uFF72"},
        {"Shift_JIS trail byte in the ASCII range", "<?xml version='1.0' encoding='shift_jis'?><a>\x83\x5C</a>",
         L"\u30BD"},
        {"EUC-JP", "<?xml version='1.0' encoding='EUC-JP'?><a>\xC6\xFC\xCB\xDC</a>", L"\u65E5\u672C"},
        {"GBK", "<?xml version='1.0' encoding='GBK'?><a>\xC4\xE3</a>", L"\u4F60"},
        {"UTF-16LE with BOM", std::string("\xFF\xFE<\0a\0>\0\xAC\x20<\0/\0a\0>\0", 18), L"\u20AC"},
    };
    for (const EncodingCase& c : cases) {
        Recorder recorder;
        Listen(recorder);
        // The error message is narrowed character by character, just to show the reason when a row
        // fails.
        EXPECT_EQ(S_OK, Bytes(c.bytes)) << c.name << ": " << std::string(recorder.m_message.begin(),
                                                                          recorder.m_message.end());
        EXPECT_EQ(c.text, recorder.AllText()) << c.name;
    }
}

TEST_F(NmcSAXReaderTest, NamesInAnIconvEncodingAreDecodedToo)
{
    // The element name is the bytes 93 FA and the attribute value 96 7B, so decoding is checked in
    // markup as well as in character data.
    ASSERT_EQ(S_OK, Bytes("<?xml version='1.0' encoding='Shift_JIS'?><\x93\xFA a='\x96\x7B'/>"));
    EXPECT_EQ(L"<{}\u65E5 \u65E5 {}a(a)=\u672C", m_recorder.Content().front());
}

TEST_F(NmcSAXReaderTest, EncodingsThatCannotBeReadFail)
{
    // In the UTF-8 row, 0xC3 opens a sequence of two bytes and 0x28 cannot continue it. The two
    // rows with unusable encodings fail although the document itself is plain ASCII.
    const std::string cases[] = {
        "<?xml version='1.0' encoding='no-such-encoding'?><a/>",
        "<?xml version='1.0' encoding='Shift_JIS'?><a>\x81\x20</a>",  // bad trail byte
        "<?xml version='1.0' encoding='Shift_JIS'?><a>\x93</a>",      // trail byte missing
        "<?xml version='1.0' encoding='UTF-8'?><a>\xC3\x28</a>",
        "<?xml version='1.0' encoding='UTF-32'?><a/>",  // ASCII characters are not single bytes
        "<?xml version='1.0' encoding='GB18030'?><a>\x81\x30\x81\x30</a>",  // length not fixed by the lead
    };
    for (const std::string& bytes : cases) {
        Recorder recorder;
        Listen(recorder);
        EXPECT_EQ(kNmcSAXErrorSyntax, Bytes(bytes)) << bytes;
        // One failure gives one report, with the same code that the parse returns.
        EXPECT_EQ(1, recorder.m_fatalErrors);
        EXPECT_EQ(kNmcSAXErrorSyntax, recorder.m_result);
    }
}

TEST_F(NmcSAXReaderTest, TextFormReadsWideTextWhateverTheDeclarationSays)
{
    // The declaration names Shift_JIS, but the text is already decoded. Obeying it would garble
    // the characters, one of which lies above U+FFFF.
    ASSERT_EQ(S_OK, Wide(L"<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><a b=\"\u00FC\">\u65E5\U0001F3B5</a>"));
    EXPECT_EQ(L"<{}a a {}b(b)=\u00FC", m_recorder.Content().front());
    EXPECT_EQ(L"\u65E5\U0001F3B5", m_recorder.AllText());
}

TEST_F(NmcSAXReaderTest, MalformedDocumentsReportPositionAndReason)
{
    struct Case {
        std::string bytes;
        int line;
        int column;
        std::wstring message;
    };
    // The position is where the fault is noticed, not always where the tag starts. For the
    // mismatched tag, column 6 is the name within the closing tag; for the duplicate attribute,
    // column 12 is the second x. The unbound prefix is reported at column 4, the start of its tag.
    const Case cases[] = {
        {"<a>\n<b></a>", 2, 6, L"mismatched tag"},
        {"", 1, 1, L"no element found"},
        {"just text", 1, 1, L"syntax error"},
        {"<a>\n  <b x='1' x='2'/></a>", 2, 12, L"duplicate attribute"},
        {"<a><p:b/></a>", 1, 4, L"unbound prefix"},
        {"<a>&undefined;</a>", 1, 4, L"undefined entity"},
        {"<a/><b/>", 1, 5, L"junk after document element"},
    };
    for (const Case& c : cases) {
        Recorder recorder;
        Listen(recorder);
        EXPECT_EQ(kNmcSAXErrorSyntax, Bytes(c.bytes)) << c.bytes;
        EXPECT_EQ(1, recorder.m_fatalErrors) << c.bytes;
        EXPECT_EQ(c.message, recorder.m_message) << c.bytes;
        EXPECT_EQ(c.line, recorder.m_line) << c.bytes;
        EXPECT_EQ(c.column, recorder.m_column) << c.bytes;
        // The last event can be read even for the empty document, because the locator has been
        // delivered by then. A document that failed must not be reported as ended.
        EXPECT_NE(L"endDocument", recorder.m_events.back());
    }
}

TEST_F(NmcSAXReaderTest, AHandlerFailureStopsTheParseWithItsResult)
{
    // The top bit marks a failure. The cast is needed because the constant does not fit a signed
    // 32-bit number.
    const HRESULT refusal = static_cast<HRESULT>(0x80041234);
    m_recorder.m_failAt = L"b";
    m_recorder.m_failure = refusal;
    EXPECT_EQ(refusal, Bytes("<a><b/><c/></a>"));
    // The b element is recorded since its callback did run, but neither its end nor the c element
    // follows.
    EXPECT_EQ((std::vector<std::wstring>{L"<{}a a", L"<{}b b"}), m_recorder.Content());
    // A refusal by the content handler is passed to the error handler like a syntax error, here
    // with the handler's own code and the position of b: the tag before it fills columns 1 to 3.
    EXPECT_EQ(1, m_recorder.m_fatalErrors);
    EXPECT_EQ(refusal, m_recorder.m_result);
    EXPECT_EQ(1, m_recorder.m_line);
    EXPECT_EQ(4, m_recorder.m_column);
}

TEST_F(NmcSAXReaderTest, AFailingStartDocumentReadsNothing)
{
    m_recorder.m_failAt = L"startDocument";
    EXPECT_EQ(E_FAIL, Bytes("<a/>"));
    // The failure comes before any element is delivered, and the error handler still hears of it.
    EXPECT_TRUE(m_recorder.Content().empty());
    EXPECT_EQ(E_FAIL, m_recorder.m_result);
}

TEST_F(NmcSAXReaderTest, ADoctypeWithoutEntityDeclarationsParses)
{
    // A DOCTYPE as such is accepted. The tag has no x, so the value dflt can only come from the
    // attribute's declared default.
    ASSERT_EQ(S_OK, Bytes("<!DOCTYPE a [<!ELEMENT a (#PCDATA)><!ATTLIST a x CDATA 'dflt'>]><a>t</a>"));
    EXPECT_EQ(L"<{}a a {}x(x)=dflt", m_recorder.Content().front());
}

TEST_F(NmcSAXReaderTest, EntityDeclarationsAreRefusedAtOnce)
{
    // Each level refers ten times to the one below, so lol9 would stand for 10 to the power of 9
    // copies of a three-letter text, about 3 billion characters.
    std::string laughs = "<?xml version=\"1.0\"?>\n<!DOCTYPE lolz [\n <!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i) {
        laughs += " <!ENTITY lol" + std::to_string(i) + " \"";
        for (int k = 0; k < 10; ++k)
            laughs += i == 1 ? "&lol;" : "&lol" + std::to_string(i - 1) + ";";
        laughs += "\">\n";
    }
    laughs += "]>\n<lolz>&lol9;</lolz>";
    // Besides the nested case there are an internal entity, an external one, a parameter entity
    // and an unparsed one. The last two are declared without the document's content using them, so
    // the declaration alone must be enough for the refusal.
    const std::string cases[] = {
        laughs,
        "<!DOCTYPE a [<!ENTITY e \"text\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY e SYSTEM \"file:///etc/passwd\">]><a>&e;</a>",
        "<!DOCTYPE a [<!ENTITY % p SYSTEM \"http://127.0.0.1:9/x.dtd\"> %p;]><a/>",
        "<!DOCTYPE a [<!NOTATION n SYSTEM \"n\"><!ENTITY u SYSTEM \"u\" NDATA n>]><a/>",
    };
    for (const std::string& bytes : cases) {
        Recorder recorder;
        Listen(recorder);
        const auto begin = std::chrono::steady_clock::now();
        EXPECT_EQ(kNmcSAXErrorEntityDeclared, Bytes(bytes)) << bytes;
        // The time limit shows that nothing was expanded and no external source was waited for.
        EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(50));
        EXPECT_TRUE(recorder.Content().empty()) << bytes;
        EXPECT_EQ(kNmcSAXErrorEntityDeclared, recorder.m_result);
        EXPECT_GE(recorder.m_line, 1);
    }
}

TEST_F(NmcSAXReaderTest, TheExternalDTDIsNeverRead)
{
    NmcTempDir dir;
    // The file exists and defines the entity, so its text would appear in the result if the reader
    // opened it.
    dir.WriteFile("x.dtd", "<!ENTITY secret \"SECRET\">");
    const std::string document =
        "<?xml version=\"1.0\"?><!DOCTYPE a SYSTEM \"file://" + dir.Path() + "/x.dtd\"><a>[&secret;]</a>";
    ASSERT_EQ(S_OK, Bytes(document));
    // The reference vanishes without an error. XML allows this when a document has an external DTD
    // that was not read, whereas the same kind of reference without a DOCTYPE fails above as an
    // undefined entity.
    EXPECT_EQ(L"[]", m_recorder.AllText());
}

TEST_F(NmcSAXReaderTest, NestingIsBounded)
{
    // A depth of 2 gives two opening tags followed by two closing ones, with no text between them.
    auto nested = [](unsigned int depth) {
        std::string document;
        for (unsigned int i = 0; i < depth; ++i)
            document += "<e>";
        for (unsigned int i = 0; i < depth; ++i)
            document += "</e>";
        return document;
    };
    // The limit itself is still allowed; one level more is refused.
    EXPECT_EQ(S_OK, Bytes(nested(kNmcSAXMaxElementDepth)));
    Recorder recorder;
    Listen(recorder);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(kNmcSAXErrorLimit, Bytes(nested(100000)));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(200));
    EXPECT_EQ(kNmcSAXErrorLimit, recorder.m_result);
    // One start event for each allowed level: the tag beyond the limit is not delivered, and no
    // end events follow the failure.
    EXPECT_EQ(kNmcSAXMaxElementDepth, recorder.Content().size());
    EXPECT_EQ(1, recorder.m_line);
    // Every opening tag takes three columns, so the first one refused starts right after the limit
    // times three.
    EXPECT_EQ(static_cast<int>(kNmcSAXMaxElementDepth * 3 + 1), recorder.m_column);
}

TEST_F(NmcSAXReaderTest, WorksWithoutHandlers)
{
    // Null takes away the handlers that SetUp attached. Parsing must then run without callbacks,
    // and a failure shows only in the return value.
    m_reader->putContentHandler(nullptr);
    m_reader->putErrorHandler(nullptr);
    EXPECT_EQ(S_OK, Bytes("<a><b/></a>"));
    EXPECT_EQ(kNmcSAXErrorSyntax, Bytes("<a>"));
    EXPECT_EQ(S_OK, Wide(L"<a/>"));
}

}  // namespace
