/*
 * Reads DIDL-Lite text into the result list of a content directory, by fetching that list from the
 * implementation object and giving it to NmcParseDIDLLite, whose status is returned unchanged.
 */
#include "NmcDIDLLiteParser.h"

#include "NmcContentDirectory.h"
#include "av/NmcContentDirectoryImpl.h"
#include "av/NmcDIDLLiteBuilder.h"

NmcDIDLLiteParser::NmcDIDLLiteParser() {}

NmcDIDLLiteParser::~NmcDIDLLiteParser() {}

NmcOpStatus::nmcStatus NmcDIDLLiteParser::ParseUNICODE(NmcContentDirectory* target, const wchar_t* text)
{
    // Without a target the builder refuses the document at its start.
    const boost::shared_ptr<NmcCDSResultList> list =
        target != nullptr ? NmcContentDirectoryImpl::Of(*target)->GetResultList()
                          : boost::shared_ptr<NmcCDSResultList>();
    return NmcParseDIDLLite(list, text);
}
