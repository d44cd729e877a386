#ifndef NMC_H
#define NMC_H

// The whole exported interface of the library.
#include "NmcExport.h"
#include "NmcTypes.h"
#include "NmcDeepPtr.h"
#include "NmcOpStatus.h"
#include "NmcString.h"
#include "NmcSync.h"
#include "NmcStringUtil.h"
#include "NmcLog.h"
#include "NmcURL.h"
#include "NmcWinsockUtil.h"
#include "NmcVendorHeaderValues.h"
#include "NmcPasswordSetting.h"
#include "NmcCallbackMessage.h"
#include "NmcICFSetting.h"
#include "NmcICFUtil.h"
#include "NmcXMLParserErrorInfo.h"
#include "NmcHTTPMessage.h"
#include "NmcGatewayConnectionManager.h"
#include "NmcDeviceLocationType.h"
#include "NmcDeviceTypes.h"
#include "NmcServiceProperty.h"
#include "NmcElementHolder.h"
#include "NmcDeviceDescription.h"
#include "NmcRootDevice.h"
#include "NmcDeviceManager.h"
#include "NmcDeviceUtil.h"

#endif
