#ifndef NMC_AV_DIDL_LITE_WRITER_H
#define NMC_AV_DIDL_LITE_WRITER_H

#include <string>

#include "NmcCDSBaseObject.h"
#include "NmcOpStatus.h"

// The DIDL-Lite document that describes one object a server is asked to create
// (the Elements argument of the create actions), built from the object's holder
// type and new properties; its parsed data plays no part.
//
// The attributes of the item or container start tag come first, from the names
// that begin with "@", in the order they were set. The other properties follow in
// their order: a record that names the open child element continues it (an
// attribute joins its start tag, a text replaces its text), any other opens the
// next element. The root declares the prefixes dc, upnp and av, and dlna when a
// name uses it. Each line ends with CR LF.
//
// Names go into the document as they stand, so an object can be written only when
// every element and attribute part of its names is an XML qualified name and its
// holder type is set: eERR_INVALID_PARAM otherwise, eERR_POINTER_IS_NULL for a
// null object; the document is then empty. The object is not changed, so writing
// it twice gives the same document.
NmcOpStatus::nmcStatus makeDIDLLite(const NmcCDSBaseObject* object, std::wstring& document);

#endif
