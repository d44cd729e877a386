#ifndef NMC_MINIDLNA_ITEMS_H
#define NMC_MINIDLNA_ITEMS_H

#include <string>

// The rig's minidlna: the URL of the first resource of the item with that title, found
// with a ContentDirectory Search sent as a plain POST; empty when none answers.
std::string NmcMiniDLNAItemURL(const std::string& title);

// The bytes of a file below RIG_MEDIA_DIR, and its md5 from RIG_MEDIA_MANIFEST (empty
// when the manifest does not list it).
std::string NmcRigMediaFile(const std::string& relativePath);
std::string NmcRigMediaMD5(const std::string& relativePath);

#endif
