/*
 * Gives tests the facts about the rig's media that they compare against: where minidlna serves an
 * item, what bytes the file holds and which md5 the manifest lists. The rig is described by
 * environment variables, read again on each call. The item's URL comes from a live SOAP request,
 * the other two from local files, and failures show as an empty string.
 */
#include "support/NmcMiniDLNAItems.h"

#include <fstream>
#include <sstream>

#include "NmcHTTPMessage.h"
#include "NmcURL.h"
#include "support/NmcDescriptionFixtures.h"
#include "support/NmcTestSupport.h"
#include "transport/NmcTCPConnection.h"

std::string NmcMiniDLNAItemURL(const std::string& title)
{
    // The search starts at container 0, the root, and asks for one result from index 0. The quotes
    // around the title are written as entities because the criteria are text inside XML.
    const std::string body =
        "<?xml version=\"1.0\" encoding=\"utf-8\"?>"
        "<s:Envelope xmlns:s=\"http://schemas.xmlsoap.org/soap/envelope/\" "
        "s:encodingStyle=\"http://schemas.xmlsoap.org/soap/encoding/\"><s:Body>"
        "<u:Search xmlns:u=\"urn:schemas-upnp-org:service:ContentDirectory:1\">"
        "<ContainerID>0</ContainerID><SearchCriteria>dc:title = &quot;"
        + title
        + "&quot;</SearchCriteria><Filter>*</Filter><StartingIndex>0</StartingIndex>"
          "<RequestedCount>1</RequestedCount><SortCriteria></SortCriteria></u:Search></s:Body></s:Envelope>";
    NmcURL url;
    url.Set(NmcWide(NmcEnvironment("RIG_MINIDLNA_CDS")).c_str(), 0);
    NmcHTTPMessage message;
    std::string answer;
    const std::string header = "Content-Type: text/xml; charset=\"utf-8\"\r\n"
                               "SOAPAction: \"urn:schemas-upnp-org:service:ContentDirectory:1#Search\"\r\n"
                               "Content-Length: "
                               + std::to_string(body.size()) + "\r\n\r\n";
    if (!message.SetRequest("POST", "HTTP/1.1", &url, header.c_str(), body.c_str(), nullptr))
        return std::string();
    // The answer's destination has to be set before Go, which carries out the exchange.
    message.SetResponseBody(&answer);
    NmcTCPConnection connection;
    if (message.Go(&connection) != NmcOpStatus::eSUCCESS)
        return std::string();
    // The DIDL-Lite result is escaped inside the answer: the resource's text runs
    // from the "&gt;" after its attributes to the next "&lt;".
    const size_t resource = answer.find("&lt;res ");
    // A failed find hands npos on to the next step, so the one test at the end covers a missing
    // element, start or end. The 4 is the length of "&gt;": in "&lt;res x&gt;URL&lt;" start is 9
    // and end is 16, which gives 3 characters from 13, "URL".
    const size_t start = resource == std::string::npos ? resource : answer.find("&gt;", resource);
    const size_t end = start == std::string::npos ? start : answer.find("&lt;", start);
    return end == std::string::npos ? std::string() : answer.substr(start + 4, end - start - 4);
}

std::string NmcRigMediaFile(const std::string& relativePath)
{
    std::ifstream file(NmcEnvironment("RIG_MEDIA_DIR") + "/" + relativePath, std::ios::binary);
    std::ostringstream bytes;
    // A file that cannot be opened adds nothing, so it gives the same empty string as an empty
    // file.
    bytes << file.rdbuf();
    return bytes.str();
}

std::string NmcRigMediaMD5(const std::string& relativePath)
{
    std::ifstream manifest(NmcEnvironment("RIG_MEDIA_MANIFEST"));
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        std::string path;
        std::string size;
        std::string md5;
        // A line holds path, size and md5 separated by tabs. One with fewer than three fields is
        // skipped, and the first line with the path wins.
        if (std::getline(fields, path, '\t') && std::getline(fields, size, '\t') && std::getline(fields, md5, '\t')
            && path == relativePath)
            return md5;
    }
    return std::string();
}
