#ifndef NMC_SOAP_ENVELOPE_ELEMENT_H
#define NMC_SOAP_ENVELOPE_ELEMENT_H

#include <boost/shared_ptr.hpp>
#include <map>
#include <string>

#include "NmcElementHolder.h"
#include "NmcExport.h"

// The parsed envelope of a SOAP control response: what a control point needs of
// it and nothing more. Every child is a holder with its occurrence count, so a
// validator can tell an absent element from an empty one and a repeated one.

// Orders the argument names by their wide text, code unit by code unit, so upper
// case comes before lower case.
struct NMC_EXPORT NmcSOAPArgumentNameLess {
    bool operator()(const boost::shared_ptr<std::wstring>& a, const boost::shared_ptr<std::wstring>& b) const
    {
        return *a < *b;
    }
};

// Out-argument name to value; one entry per name.
typedef std::map<boost::shared_ptr<std::wstring>, boost::shared_ptr<std::wstring>, NmcSOAPArgumentNameLess>
    NmcSOAPArgumentMap;

struct NMC_EXPORT NmcUPnPErrorElement {
    NmcElementField<std::wstring> errorCode;
    NmcElementField<std::wstring> errorDescription;
};

struct NMC_EXPORT NmcSOAPDetailElement {
    NmcElementField<NmcUPnPErrorElement> UPnPError;
};

struct NMC_EXPORT NmcSOAPFaultElement {
    NmcElementField<std::wstring> faultcode;
    NmcElementField<std::wstring> faultstring;
    NmcElementField<NmcSOAPDetailElement> detail;
};

// The action's response element: its local name without the trailing "Response",
// and the out-arguments.
struct NMC_EXPORT NmcSOAPResponseElement {
    NmcElementField<std::wstring> actionName;
    boost::shared_ptr<NmcSOAPArgumentMap> arguments;
};

struct NMC_EXPORT NmcSOAPBodyElement {
    NmcElementField<NmcSOAPFaultElement> Fault;
    NmcElementField<NmcSOAPResponseElement> Response;
};

struct NMC_EXPORT NmcSOAPEnvelopeElement {
    NmcElementField<std::wstring> encodingStyle;
    NmcElementField<std::wstring> prefix;
    NmcElementField<NmcSOAPBodyElement> Body;

    // Makes every child absent again, as before a parse.
    void Clear()
    {
        encodingStyle.Clear();
        prefix.Clear();
        Body.Clear();
    }
};

#endif
