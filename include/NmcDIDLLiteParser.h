#ifndef NMC_DIDL_LITE_PARSER_H
#define NMC_DIDL_LITE_PARSER_H

#include "NmcExport.h"
#include "NmcOpStatus.h"

class NmcContentDirectory;

// Reads a DIDL-Lite document (the Result of Browse, Search and the create actions)
// into a ContentDirectory's result list: its first-level items and containers,
// with their attributes and the text and attributes of their direct children.
// Objects go after those already in the list; the reader never empties it, and
// the objects read before a failure stay. The actions call it themselves; an
// application may use it on a document it got otherwise.
class NMC_EXPORT NmcDIDLLiteParser {
public:
    NmcDIDLLiteParser();
    virtual ~NmcDIDLLiteParser();

    // eSUCCESS, eERR_XML_SYNTAX_ERROR (also for a null target or text),
    // eERR_COINITIALIZE_IS_NOT_CALLED.
    NmcOpStatus::nmcStatus ParseUNICODE(NmcContentDirectory* target, const wchar_t* text);
};

#endif
