/*
 * Dumps a UPnP root device, its services and its embedded devices as readable text to the process
 * log, and hands the TTL and MX settings to the objects that hold them. The full dump runs from
 * the top down: the root device gives up its description, the description printer writes its own
 * fields and then its services, and it calls itself for the embedded devices. The file-local
 * helpers write the pieces that recur, such as URLs, icons, actions and state variables. Values
 * are read through getters that fill a local variable and return a status, so a failed getter
 * costs a blank value, a skipped block or an error line while the dump goes on. The dump keeps no
 * state of its own between calls.
 */
#include "NmcDeviceUtil.h"

#include <netinet/in.h>

#include <string>
#include <vector>

#include "NmcDeviceDescription.h"
#include "NmcLog.h"
#include "NmcRootDevice.h"
#include "NmcServiceProperty.h"
#include "NmcURL.h"
#include "discovery/NmcDeviceManagerImpl.h"
#include "discovery/NmcIgnoredLocationList.h"
#include "discovery/NmcSSDPManager.h"
#include "discovery/NmcServicePropertyImpl.h"
#include "platform/NmcWideText.h"
#include "platform/NmcWinsock.h"

namespace {

// Every line is written whenever the log has a file open.
const int kLimit = 0;
const int kLevel = 0;

// The result goes straight into a %ls argument and is not released here, so GetErrorString has to
// return a wide string that outlives the log call.
const wchar_t* StatusText(NmcOpStatus::nmcStatus status)
{
    return NmcOpStatus::GetErrorString(status);
}

// Five lines: the prefix, a label padded to eight characters and the part's value.
void PrintURL(const std::wstring& prefix, const NmcURL& url)
{
    // The value member is a reference. Should a getter return its string by value, initialising
    // the array with braces keeps that temporary alive as long as the array, so the pointers taken
    // in the loop stay valid either way.
    const struct {
        const wchar_t* label;
        const NmcString& value;
    } parts[] = {
        {L"value   ", url.GetValue()},    {L"protocol", url.GetProtocol()}, {L"hostname", url.GetHostname()},
        {L"port    ", url.GetPort()},     {L"path    ", url.GetPath()},
    };
    // With the prefix "    SCPDURL." the first line starts "    SCPDURL.value    = [" and the
    // second "    SCPDURL.protocol = [". The padding in the labels is what lines up the equals
    // signs.
    for (const auto& part : parts)
        m_gLog.wLog(kLimit, kLevel, L"%ls%ls = [%ls]\n", prefix.c_str(), part.label, part.value.c_str());
}

// GetLast gives a null pointer when the field holds no value, and that is turned into 0. In the
// log a missing width therefore looks the same as a width of 0.
int16_t SizeOf(const NmcElementField<int16_t>& field)
{
    return field.GetLast() ? *field.GetLast() : 0;
}

// One icon block; name is "icon" or "BrixPhysicalUnitIcon".
void PrintIcon(const wchar_t* name, unsigned int index, const NmcIconElement* icon)
{
    m_gLog.wLog(kLimit, kLevel, L"    --- icon start ---\n");
    // A null icon means that the caller's getter failed. The start and end lines are still
    // written, so the number of icon blocks in the log agrees with the count printed before them.
    if (icon != nullptr) {
        std::wstring prefix;
        // For the name "icon" and index 2 the prefix becomes "    icon[2].", and the URL lines
        // further down extend it to "    icon[2].url.".
        NmcFormat(prefix, L"    %ls[%u].", name, index);
        const std::wstring mimeType = icon->mimeType.GetLast() ? *icon->mimeType.GetLast() : std::wstring();
        m_gLog.wLog(kLimit, kLevel, L"%lsmimeType = [%ls]\n", prefix.c_str(), mimeType.c_str());
        m_gLog.wLog(kLimit, kLevel, L"%lswidth    = [%d]\n", prefix.c_str(), static_cast<int>(SizeOf(icon->width)));
        m_gLog.wLog(kLimit, kLevel, L"%lsheight   = [%d]\n", prefix.c_str(), static_cast<int>(SizeOf(icon->height)));
        m_gLog.wLog(kLimit, kLevel, L"%lsdepth    = [%d]\n", prefix.c_str(), static_cast<int>(SizeOf(icon->depth)));
        // A missing URL is replaced by a default-constructed one, so the five URL lines are
        // written for each icon that could be read.
        const NmcURL url = icon->url.GetLast() ? *icon->url.GetLast() : NmcURL();
        PrintURL(prefix + L"url.", url);
    }
    m_gLog.wLog(kLimit, kLevel, L"    --- icon end ---\n");
}

// A text field line, with an error line in front when the getter failed and
// reportFailure is set.
template <typename Getter>
void PrintText(const NmcDeviceDescription& device, Getter getter, const wchar_t* label, const wchar_t* getterName,
               bool reportFailure)
{
    NmcString value;
    // The getter is a pointer to a member function, so one helper serves the text fields of the
    // description. The type is deduced, and it must be callable with a single NmcString pointer.
    const NmcOpStatus::nmcStatus status = (device.*getter)(&value);
    if (status != NmcOpStatus::eSUCCESS) {
        // Whatever a failing getter may have left in the string is dropped, so the field line
        // below shows empty brackets and not a partial value.
        value = L"";
        // Without reportFailure a failure shows only as an empty value. The getter name is not
        // read in that case, which is why such callers pass an empty one.
        if (reportFailure)
            m_gLog.wLog(kLimit, kLevel, L"Error: NmcDeviceDescription::%ls returned [%ls]\n", getterName,
                        StatusText(status));
    }
    m_gLog.wLog(kLimit, kLevel, L"  %ls = [%ls]\n", label, value.c_str());
}

void PrintURLValue(const NmcDeviceDescription& device,
                   NmcOpStatus::nmcStatus (NmcDeviceDescription::*getter)(NmcURL*) const, const wchar_t* label)
{
    NmcURL url;
    // A failure is not logged as an error here; the line is written with a default-constructed
    // URL. Only the whole URL text is printed, not its parts as PrintURL does.
    if ((device.*getter)(&url) != NmcOpStatus::eSUCCESS)
        url = NmcURL();
    m_gLog.wLog(kLimit, kLevel, L"  %ls = [%ls]\n", label, url.GetValue().c_str());
}

void PrintFunctionCode(const NmcDeviceDescription& device,
                       NmcOpStatus::nmcStatus (NmcDeviceDescription::*getter)(unsigned int*) const,
                       const wchar_t* label)
{
    unsigned int code = 0;
    // A code that was read is printed with eight hex digits, so 0x1f appears as [0x0000001f] and a
    // real zero as [0x00000000]. Empty brackets therefore mean that the getter failed, not that
    // the code is zero.
    if ((device.*getter)(&code) == NmcOpStatus::eSUCCESS)
        m_gLog.wLog(kLimit, kLevel, L"  %ls = [0x%08x]\n", label, code);
    else
        m_gLog.wLog(kLimit, kLevel, L"  %ls = []\n", label);
}

// A URL block of a service, with an error line in front when the getter failed.
void PrintServiceURL(const NmcServiceProperty& property,
                     NmcOpStatus::nmcStatus (NmcServiceProperty::*getter)(NmcURL*) const, const wchar_t* name)
{
    NmcURL url;
    const NmcOpStatus::nmcStatus status = (property.*getter)(&url);
    if (status != NmcOpStatus::eSUCCESS) {
        url = NmcURL();
        // The name serves twice: after "Get" in this error line and as the prefix of the URL
        // lines. It has to be the getter's own name without "Get", as "ControlURL" is for
        // GetControlURL, or the error line would point at the wrong method.
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcServiceProperty::Get%ls returned [%ls]\n", name, StatusText(status));
    }
    PrintURL(std::wstring(L"    ") + name + L".", url);
}

void PrintActions(const NmcServiceProperty& property)
{
    unsigned int actions = 0;
    NmcOpStatus::nmcStatus status = property.GetNumberOfAction(&actions);
    if (status != NmcOpStatus::eSUCCESS) {
        // Setting the count to 0 makes the loop below run no pass, so a failed count gives the
        // error line, a count line of 0 and nothing more.
        actions = 0;
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcServiceProperty::GetNumberOfAction returned [%ls]\n",
                    StatusText(status));
    }
    m_gLog.wLog(kLimit, kLevel, L"    number Of Actions = [%d]\n", static_cast<int>(actions));
    for (unsigned int i = 0; i < actions; ++i) {
        m_gLog.wLog(kLimit, kLevel, L"    action[%d]\n", static_cast<int>(i));
        NmcString action;
        status = property.GetActionNameByIndex(i, &action);
        if (status != NmcOpStatus::eSUCCESS) {
            // The pass is not abandoned. The calls below are made with the empty name, and the
            // status of each decides what is logged for this action.
            action = L"";
            m_gLog.wLog(kLimit, kLevel, L"Error: NmcServiceProperty::GetActionNameByIndex([%d],...) returned [%ls]\n",
                        static_cast<int>(i), StatusText(status));
        }
        m_gLog.wLog(kLimit, kLevel, L"        name = [%ls]\n", action.c_str());
        // The answer is the status itself and not a flag. It is logged only when it is not
        // eSUCCESS, and the arguments are listed in either case.
        status = property.IsActionAvailable(action.c_str());
        if (status != NmcOpStatus::eSUCCESS)
            m_gLog.wLog(kLimit, kLevel, L"Error: NmcServiceProperty::IsActionAvailable([%ls]) returned [%ls]\n",
                        action.c_str(), StatusText(status));

        unsigned int arguments = 0;
        // Unlike the action count, a failed argument count is taken as 0 without an error line.
        if (property.GetNumberOfArgumentByActionName(action.c_str(), &arguments) != NmcOpStatus::eSUCCESS)
            arguments = 0;
        m_gLog.wLog(kLimit, kLevel, L"        number Of Arguments = [%d]\n", static_cast<int>(arguments));
        for (unsigned int j = 0; j < arguments; ++j) {
            m_gLog.wLog(kLimit, kLevel, L"        argument[%d]\n", static_cast<int>(j));
            NmcString name;
            NmcServiceProperty::nmcDirection direction = NmcServiceProperty::eIN;
            bool retval = false;
            NmcString related;
            status = property.GetArgumentByActionNameAndIndex(action.c_str(), j, &name, &direction, &retval, &related);
            if (status != NmcOpStatus::eSUCCESS) {
                // All four outputs are set back to their starting values, because the lines below
                // print them whatever the status was. Without this, values half filled by the
                // failing call could pass for real ones.
                name = L"";
                direction = NmcServiceProperty::eIN;
                retval = false;
                related = L"";
                m_gLog.wLog(kLimit, kLevel,
                            L"Error: NmcServiceProperty::GetArgumentByActionNameAndIndex([%ls],[%d],...) returned "
                            L"[%ls]\n",
                            action.c_str(), static_cast<int>(j), StatusText(status));
            }
            m_gLog.wLog(kLimit, kLevel, L"            name = [%ls]\n", name.c_str());
            // The test is against eIN alone, so a direction value other than eIN is printed as
            // out.
            m_gLog.wLog(kLimit, kLevel, direction != NmcServiceProperty::eIN ? L"            direction = [out]\n"
                                                                             : L"            direction = [in]\n");
            // In a UPnP service description retval marks the output argument that carries the
            // action's return value, so it is shown apart from the direction.
            m_gLog.wLog(kLimit, kLevel, retval ? L"            retval exists\n" : L"            no retval\n");
            m_gLog.wLog(kLimit, kLevel, L"            relatedStateVariable = [%ls]\n", related.c_str());
        }
    }
}

// The allowed values of a state variable: its range, or else its list.
void PrintAllowedValues(const NmcServiceProperty& property, const NmcString& variable)
{
    NmcString minimum;
    NmcString maximum;
    NmcString step;
    // The range is asked for first, and a range that is found ends the function. The list is
    // looked up only when the status says that the variable has no range element.
    NmcOpStatus::nmcStatus status =
        property.GetAllowedValueRangeByStateVariableName(variable.c_str(), &minimum, &maximum, &step);
    if (status == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"        AllowedValueRange\n");
        m_gLog.wLog(kLimit, kLevel, L"            minimum = [%ls]\n", minimum.c_str());
        m_gLog.wLog(kLimit, kLevel, L"            maximum = [%ls]\n", maximum.c_str());
        m_gLog.wLog(kLimit, kLevel, L"            step    = [%ls]\n", step.c_str());
        return;
    }
    // An error other than a missing element is logged and ends the function; the list is not
    // tried, since it is then unknown whether the variable has a range.
    if (status != NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST) {
        m_gLog.wLog(kLimit, kLevel,
                    L"Error: NmcServiceProperty::GetAllowedValueRangeByStateVariableName([%ls],...) returned [%ls]\n",
                    variable.c_str(), StatusText(status));
        return;
    }
    unsigned int count = 0;
    status = property.GetNumberOfAllowedValueByStateVariableName(variable.c_str(), &count);
    // Neither a range nor a list is an ordinary case for a state variable. Nothing is written for
    // it, not even a count of 0.
    if (status == NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST)
        return;
    if (status != NmcOpStatus::eSUCCESS) {
        // The count is cleared so that the function still prints a count line and then leaves at
        // the zero check, without asking for the values.
        count = 0;
        m_gLog.wLog(kLimit, kLevel,
                    L"Error: NmcServiceProperty::GetAllowdValueListByStateVariableName([%ls],...) returned [%ls]\n",
                    variable.c_str(), StatusText(status));
    }
    m_gLog.wLog(kLimit, kLevel, L"        number Of AllowedValues = [%d]\n", static_cast<int>(count));
    // Leaving here keeps the getter below from being called with an empty vector, whose data
    // pointer may be null.
    if (count == 0)
        return;
    std::vector<NmcString> values(count);
    // This variable tells the getter how many strings the array has room for and afterwards holds
    // the number it reports. It is kept apart from count so that the real size of the vector is
    // still known for the loop.
    unsigned int written = count;
    status = property.GetAllowedValueByStateVariableName(variable.c_str(), values.data(), &written);
    if (status != NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel,
                    L"Error: NmcServiceProperty::GetAllowedValueByStateVariableName([%ls],...) returned [%ls]\n",
                    variable.c_str(), StatusText(status));
        return;
    }
    // Both limits are needed. With count 3 and a reported 2, entries 0 and 1 are printed; with a
    // reported 5 the loop still stops after entry 2, the last one in the vector.
    for (unsigned int i = 0; i < written && i < count; ++i)
        m_gLog.wLog(kLimit, kLevel, L"            AllowedValue[%d] = [%ls]\n", static_cast<int>(i), values[i].c_str());
}

void PrintStateVariables(const NmcServiceProperty& property)
{
    unsigned int variables = 0;
    NmcOpStatus::nmcStatus status = property.GetNumberOfStateVariable(&variables);
    if (status != NmcOpStatus::eSUCCESS) {
        variables = 0;
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcServiceProperty::GetNumberOfStateVariable returned [%ls]\n",
                    StatusText(status));
    }
    m_gLog.wLog(kLimit, kLevel, L"    number Of StateVariables = [%d]\n", static_cast<int>(variables));
    for (unsigned int k = 0; k < variables; ++k) {
        m_gLog.wLog(kLimit, kLevel, L"    StateVariable[%d]\n", static_cast<int>(k));
        NmcString name;
        status = property.GetStateVariableNameByIndex(k, &name);
        if (status != NmcOpStatus::eSUCCESS) {
            // As with actions, a variable whose name could not be read keeps its place in the
            // listing, and the lookups below run with the empty name.
            name = L"";
            m_gLog.wLog(kLimit, kLevel,
                        L"Error: NmcServiceProperty::GetStateVariableNameByIndex([%d],...) returned [%ls]\n",
                        static_cast<int>(k), StatusText(status));
        }
        m_gLog.wLog(kLimit, kLevel, L"        name = [%ls]\n", name.c_str());

        bool sendEvents = false;
        status = property.GetSendEventsByStateVariableName(name.c_str(), &sendEvents);
        if (status != NmcOpStatus::eSUCCESS) {
            sendEvents = false;
            m_gLog.wLog(kLimit, kLevel,
                        L"Error: NmcServiceProperty::GetSendEventsByStateVariableName([%ls],...) returned [%ls]\n",
                        name.c_str(), StatusText(status));
        }
        m_gLog.wLog(kLimit, kLevel, sendEvents ? L"        sendEvents = [yes]\n" : L"        sendEvents = [no]\n");

        NmcServiceProperty::nmcDataType dataType = NmcServiceProperty::eSTRING;
        status = property.GetDataTypeByStateVariableName(name.c_str(), &dataType);
        // The text is chosen only on success. The eSTRING that dataType starts with is never shown
        // for a failed lookup, so an unknown type prints as empty brackets and cannot be mistaken
        // for a string type.
        const wchar_t* dataTypeText = L"";
        if (status == NmcOpStatus::eSUCCESS)
            dataTypeText = NmcServicePropertyImpl::GetDataTypeText(dataType);
        else
            m_gLog.wLog(kLimit, kLevel,
                        L"Error: NmcServiceProperty::GetDataTypeByStateVariableName([%ls],...) returned [%ls]\n",
                        name.c_str(), StatusText(status));
        m_gLog.wLog(kLimit, kLevel, L"        dataType = [%ls]\n", dataTypeText);

        NmcString defaultValue;
        status = property.GetDefaultValueByStateVariableName(name.c_str(), &defaultValue);
        // A default value is optional, so its absence gets a line of its own and no error. A
        // default that exists but is empty prints as "defaultValue = []", which keeps the two
        // apart.
        if (status == NmcOpStatus::eERR_ELEMENT_DOES_NOT_EXIST) {
            m_gLog.wLog(kLimit, kLevel, L"        no defaultValue\n");
        } else {
            if (status != NmcOpStatus::eSUCCESS) {
                defaultValue = L"";
                m_gLog.wLog(kLimit, kLevel,
                            L"Error: NmcServiceProperty::GetDefaultValueByStateVariableName([%ls],...) returned "
                            L"[%ls]\n",
                            name.c_str(), StatusText(status));
            }
            m_gLog.wLog(kLimit, kLevel, L"        defaultValue = [%ls]\n", defaultValue.c_str());
        }
        PrintAllowedValues(property, name);
    }
}

}  // namespace

NmcDeviceUtil::NmcDeviceUtil() {}

NmcDeviceUtil::~NmcDeviceUtil() {}

// The three flags are passed on unchanged: printEmbedded and printServices choose which nested
// blocks appear, and serviceDetail sets how far each service block goes. A null root device writes
// nothing at all.
void NmcDeviceUtil::DebugPrintAllInformation(NmcRootDevice* rootDevice, int printEmbedded, int printServices,
                                             int serviceDetail) const
{
    if (rootDevice == nullptr)
        return;
    m_gLog.wLog(kLimit, kLevel, L"---- root device start ----\n");
    unsigned int major = 0;
    unsigned int minor = 0;
    const NmcOpStatus::nmcStatus status = rootDevice->GetSpecVersion(&major, &minor);
    if (status == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"majorVersion = [%d]\n", static_cast<int>(major));
        m_gLog.wLog(kLimit, kLevel, L"minorVersion = [%d]\n", static_cast<int>(minor));
    } else {
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcRootDevice::GetSpecVersion returned [%ls]\n", StatusText(status));
        m_gLog.wLog(kLimit, kLevel, L"majorVersion = []\n");
        m_gLog.wLog(kLimit, kLevel, L"minorVersion = []\n");
    }
    NmcDeviceDescription device;
    // The description is fetched into a local object that lives for the duration of the dump. If
    // that fails, the version lines stand alone between the start and end lines.
    if (rootDevice->GetRootDeviceDescription(&device) == NmcOpStatus::eSUCCESS)
        DebugPrintDeviceDescription(&device, printEmbedded, printServices, serviceDetail);
    m_gLog.wLog(kLimit, kLevel, L"---- root device end ----\n");
}

// Calls itself for embedded devices before writing its end line, so in the log a child's block
// lies inside its parent's. The depth of the recursion follows the nesting of the device tree.
void NmcDeviceUtil::DebugPrintDeviceDescription(NmcDeviceDescription* device, int printEmbedded, int printServices,
                                                int serviceDetail) const
{
    m_gLog.wLog(kLimit, kLevel, L"---- device start ----\n");
    if (device == nullptr)
        return;
    NmcString udn;
    if (device->GetUDN(&udn) == NmcOpStatus::eSUCCESS)
        m_gLog.wLog(kLimit, kLevel, L"I am [%ls]\n", udn.c_str());
    NmcString parent;
    // A device counts as the root when it has no parent ID, whether the getter fails or returns an
    // empty string.
    if (device->GetParentDeviceID(&parent) == NmcOpStatus::eSUCCESS && parent.size() != 0)
        m_gLog.wLog(kLimit, kLevel, L"parent is [%ls]\n", parent.c_str());
    else
        m_gLog.wLog(kLimit, kLevel, L"I am root.\n");

    unsigned int children = 0;
    // The count is used three times: for the list of child IDs here, for the deviceList line near
    // the end and for the recursion. A failed getter therefore makes the device look childless
    // throughout.
    if (device->GetNumberOfEmbeddedDeviceDescription(&children) != NmcOpStatus::eSUCCESS)
        children = 0;
    if (children == 0)
        m_gLog.wLog(kLimit, kLevel, L"no child\n");
    for (unsigned int i = 0; i < children; ++i) {
        NmcString child;
        // Only the IDs are listed at this point. The full blocks of the children come last, and
        // only when printEmbedded is set.
        if (device->GetEmbeddedDeviceIDByIndex(i, &child) == NmcOpStatus::eSUCCESS)
            m_gLog.wLog(kLimit, kLevel, L"child is [%ls]\n", child.c_str());
    }

    nmcDLNADOC dlnadoc;
    // The DLNA document element is optional, so a failing getter is reported as its absence and
    // not as an error.
    if (device->GetDLNADOC(&dlnadoc) == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"  X_DLNADOC.value        = [%ls]\n", dlnadoc.value.c_str());
        m_gLog.wLog(kLimit, kLevel, L"            devClass     = [%ls]\n", dlnadoc.devClass.c_str());
        m_gLog.wLog(kLimit, kLevel, L"            majorVersion = [%d]\n", static_cast<int>(dlnadoc.majorVersion));
        m_gLog.wLog(kLimit, kLevel, L"            minorVersion = [%d]\n", static_cast<int>(dlnadoc.minorVersion));
    } else {
        m_gLog.wLog(kLimit, kLevel, L"  no X_DLNADOC\n");
    }
    NmcString serverInfo;
    if (device->GetAVServerInfo(&serverInfo) == NmcOpStatus::eSUCCESS && serverInfo.size() != 0)
        m_gLog.wLog(kLimit, kLevel, L"  AVServerInfo = [%ls]\n", serverInfo.c_str());
    else
        m_gLog.wLog(kLimit, kLevel, L"  no AVServerInfo\n");

    nmcDeviceType type;
    const NmcOpStatus::nmcStatus typeStatus = device->GetDeviceType(&type);
    if (typeStatus == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"  deviceType.value       = [%ls]\n", type.value.c_str());
        m_gLog.wLog(kLimit, kLevel, L"             simpleValue = [%ls]\n", type.simpleValue.c_str());
        m_gLog.wLog(kLimit, kLevel, L"             version     = [%ls]\n", type.version.c_str());
    } else {
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcDeviceDescription::GetDeviceType returned [%ls]\n",
                    StatusText(typeStatus));
        m_gLog.wLog(kLimit, kLevel, L"  deviceType.value = []\n");
    }

    // An error line is asked for only with friendlyName, manufacturer, modelName and UDN, which a
    // UPnP device description must contain. The other fields may be missing from a valid
    // description, so their failure shows only as an empty value.
    PrintText(*device, &NmcDeviceDescription::GetFriendlyName, L"friendlyName", L"GetFriendlyName", true);
    PrintText(*device, &NmcDeviceDescription::GetManufacturer, L"manufacturer", L"GetManufacturer", true);
    PrintURLValue(*device, &NmcDeviceDescription::GetManufacturerURL, L"manufacturerURL");
    PrintText(*device, &NmcDeviceDescription::GetModelDescription, L"modelDescription", L"", false);
    PrintText(*device, &NmcDeviceDescription::GetModelName, L"modelName", L"GetModelName", true);
    PrintText(*device, &NmcDeviceDescription::GetModelNumber, L"modelNumber", L"", false);
    PrintURLValue(*device, &NmcDeviceDescription::GetModelURL, L"modelURL");
    PrintText(*device, &NmcDeviceDescription::GetSerialNumber, L"serialNumber", L"", false);
    PrintText(*device, &NmcDeviceDescription::GetUDN, L"UDN", L"GetUDN", true);
    PrintText(*device, &NmcDeviceDescription::GetUPC, L"UPC", L"", false);

    unsigned int icons = 0;
    if (device->GetNumberOfIcon(&icons) != NmcOpStatus::eSUCCESS)
        icons = 0;
    m_gLog.wLog(kLimit, kLevel, L"  number of icons = %d\n", static_cast<int>(icons));
    for (unsigned int i = 0; i < icons; ++i) {
        NmcIconElement icon;
        // The icon object is new in each pass, so no value is carried over from the icon before.
        // When the getter fails, null is passed and PrintIcon writes an empty block.
        PrintIcon(L"icon", i, device->GetIcon(i, &icon) == NmcOpStatus::eSUCCESS ? &icon : nullptr);
    }
    NmcURL presentation;
    if (device->GetPresentationURL(&presentation) != NmcOpStatus::eSUCCESS)
        presentation = NmcURL();
    PrintURL(L"  presentationURL.", presentation);

    PrintText(*device, &NmcDeviceDescription::GetBrixAVVersion, L"BrixAVVersion", L"", false);
    PrintText(*device, &NmcDeviceDescription::GetBrixMediaTypeCode, L"BrixMediaTypeCode", L"", false);
    PrintText(*device, &NmcDeviceDescription::GetBrixModelName, L"BrixModelName", L"", false);
    PrintText(*device, &NmcDeviceDescription::GetBrixModelVersion, L"BrixModelVersion", L"", false);
    // These three take a separate helper because their getters deliver a number, for which a
    // missing value has to be told apart from zero.
    PrintFunctionCode(*device, &NmcDeviceDescription::GetBrixVideoFunctionCode, L"BrixVideoFunctionCode");
    PrintFunctionCode(*device, &NmcDeviceDescription::GetBrixPhotoFunctionCode, L"BrixPhotoFunctionCode");
    PrintFunctionCode(*device, &NmcDeviceDescription::GetBrixMusicFunctionCode, L"BrixMusicFunctionCode");
    PrintText(*device, &NmcDeviceDescription::GetBrixPhysicalUnitID, L"BrixPhysicalUnitID", L"", false);
    PrintText(*device, &NmcDeviceDescription::GetBrixPhysicalUnitFriendlyName, L"BrixPhysicalUnitFriendlyName", L"",
              false);

    unsigned int unitIcons = 0;
    if (device->GetNumberOfBrixPhysicalUnitIcon(&unitIcons) != NmcOpStatus::eSUCCESS)
        unitIcons = 0;
    m_gLog.wLog(kLimit, kLevel, L"  number of BrixPhysicalUnitIcons = %d\n", static_cast<int>(unitIcons));
    for (unsigned int i = 0; i < unitIcons; ++i) {
        NmcIconElement icon;
        PrintIcon(L"BrixPhysicalUnitIcon", i,
                  device->GetBrixPhysicalUnitIcon(i, &icon) == NmcOpStatus::eSUCCESS ? &icon : nullptr);
    }

    unsigned int services = 0;
    if (device->GetNumberOfService(&services) != NmcOpStatus::eSUCCESS)
        services = 0;
    m_gLog.wLog(kLimit, kLevel, L"  number of services = %d\n", static_cast<int>(services));
    // The flag is part of the loop condition, so with printServices 0 the count line above is
    // still written but no service block follows. A service whose getter fails is passed over
    // without a line.
    for (unsigned int i = 0; printServices && i < services; ++i) {
        NmcServiceProperty property;
        if (device->GetServicePropertyByIndex(i, &property) == NmcOpStatus::eSUCCESS)
            DebugPrintServiceProperty(&property, serviceDetail);
    }
    // This line is written even when printEmbedded is 0, so the log shows that there are children
    // whose blocks were left out. With one child it reads " 1, deviceList/device".
    m_gLog.wLog(kLimit, kLevel, L"%2d, deviceList/device\n", static_cast<int>(children));
    for (unsigned int i = 0; printEmbedded && i < children; ++i) {
        NmcDeviceDescription child;
        // The same flags go down with each call, so embedded devices are printed in the same
        // detail as the root.
        if (device->GetEmbeddedDeviceDescription(i, &child) == NmcOpStatus::eSUCCESS)
            DebugPrintDeviceDescription(&child, printEmbedded, printServices, serviceDetail);
    }
    m_gLog.wLog(kLimit, kLevel, L"---- device end ----\n");
}

void NmcDeviceUtil::DebugPrintServiceProperty(NmcServiceProperty* property, int serviceDetail) const
{
    if (property == nullptr)
        return;
    m_gLog.wLog(kLimit, kLevel, L"    --- service start ---\n");
    unsigned int major = 0;
    unsigned int minor = 0;
    // A failure here shows only as blank version values, while the service type below also gets an
    // error line.
    if (property->GetSpecVersion(&major, &minor) == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"    majorVersion = [%d]\n", static_cast<int>(major));
        m_gLog.wLog(kLimit, kLevel, L"    minorVersion = [%d]\n", static_cast<int>(minor));
    } else {
        m_gLog.wLog(kLimit, kLevel, L"    majorVersion = []\n");
        m_gLog.wLog(kLimit, kLevel, L"    minorVersion = []\n");
    }
    nmcServiceType type;
    NmcOpStatus::nmcStatus status = property->GetServiceType(&type);
    if (status == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"    serviceType.value       = [%ls]\n", type.value.c_str());
        m_gLog.wLog(kLimit, kLevel, L"                simpleValue = [%ls]\n", type.simpleValue.c_str());
        m_gLog.wLog(kLimit, kLevel, L"                version     = [%ls]\n", type.version.c_str());
    } else {
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcServiceProperty::GetServiceType returned [%ls]\n", StatusText(status));
        m_gLog.wLog(kLimit, kLevel, L"    serviceType.value = []\n");
    }
    // With serviceDetail 0 the output stops at the version and the type. The ID, the URLs, the
    // actions and the state variables, by far the longest part, are not even queried.
    if (!serviceDetail)
        return;

    nmcServiceId id;
    status = property->GetServiceId(&id);
    if (status == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"    serviceId.value       = [%ls]\n", id.value.c_str());
        m_gLog.wLog(kLimit, kLevel, L"              simpleValue = [%ls]\n", id.simpleValue.c_str());
    } else {
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcServiceProperty::GetServiceId returned [%ls]\n", StatusText(status));
        m_gLog.wLog(kLimit, kLevel, L"    serviceId.value = []\n");
    }
    PrintServiceURL(*property, &NmcServiceProperty::GetSCPDURL, L"SCPDURL");
    PrintServiceURL(*property, &NmcServiceProperty::GetControlURL, L"ControlURL");
    PrintServiceURL(*property, &NmcServiceProperty::GetEventsubURL, L"EventsubURL");
    // Actions come before state variables, so the relatedStateVariable names printed with the
    // arguments refer to entries that appear further down in the same block.
    PrintActions(*property);
    PrintStateVariables(*property);
    m_gLog.wLog(kLimit, kLevel, L"    --- service end ---\n");
}

// Writes a short tab-indented summary, in contrast to the full dump. It returns 1 once the
// description has been read and the summary finished, and 0 for a null device or a missing
// description; in the latter case the location and address lines may already be in the log.
int NmcDeviceUtil::DebugPrintRootDevice(const NmcRootDevice* rootDevice) const
{
    if (rootDevice == nullptr)
        return 0;
    NmcDeviceLocationType locationType = eLOCATION_LOCAL;
    if (rootDevice->GetLocationType(&locationType) == NmcOpStatus::eSUCCESS) {
        // The starting value of locationType is never printed by itself, as this test runs only
        // after the getter succeeded. A value that is neither local nor remote gets a line saying
        // so.
        if (locationType == eLOCATION_LOCAL)
            m_gLog.wLog(kLimit, kLevel, L"\tLocation type: Local Device\n");
        else if (locationType == eLOCATION_REMOTE)
            m_gLog.wLog(kLimit, kLevel, L"\tLocation type: Remote Device\n");
        else
            m_gLog.wLog(kLimit, kLevel, L"\tLocation type: invalid type!!!\n");
    }
    NmcURL location;
    if (rootDevice->GetLocation(&location) == NmcOpStatus::eSUCCESS)
        m_gLog.wLog(kLimit, kLevel, L"\tLocation = %ls\n", location.GetValue().c_str());
    in_addr address = {};
    // The address is printed with the narrow-character Log because the dotted text is a narrow
    // string. The temporary it comes from lasts until the call has returned, so its c_str pointer
    // is valid throughout.
    if (rootDevice->GetIPAddress(&address) == NmcOpStatus::eSUCCESS)
        m_gLog.Log(kLimit, kLevel, "\taddr = %s\n", NmcDottedAddress(address).c_str());
    // The buffer has eight bytes, of which the first six are printed. It starts as zeros, so a
    // byte that the getter does not fill appears as 00.
    unsigned char hardware[8] = {0};
    // The getter receives the buffer size through this variable. If it answers
    // eERR_NOT_ENOUGH_MEMORY an error line is written; other failures leave the MAC line out
    // without a word.
    unsigned long length = sizeof(hardware);
    const NmcOpStatus::nmcStatus hardwareStatus = rootDevice->GetHardwareAddress(hardware, &length);
    if (hardwareStatus == NmcOpStatus::eSUCCESS)
        m_gLog.Log(kLimit, kLevel, "\tMAC address %02x-%02x-%02x-%02x-%02x-%02x\n", hardware[0], hardware[1],
                   hardware[2], hardware[3], hardware[4], hardware[5]);
    else if (hardwareStatus == NmcOpStatus::eERR_NOT_ENOUGH_MEMORY)
        m_gLog.Log(kLimit, kLevel, "\tError: not enough memory\n");

    NmcDeviceDescription device;
    // The UDN, the type and the name come from the description, so without it the summary ends
    // here and the closing blank line is not written.
    if (rootDevice->GetRootDeviceDescription(&device) != NmcOpStatus::eSUCCESS)
        return 0;
    NmcString udn;
    if (device.GetUDN(&udn) == NmcOpStatus::eSUCCESS)
        m_gLog.wLog(kLimit, kLevel, L"\tUUID = %ls\n", udn.c_str());
    nmcDeviceType type;
    if (device.GetDeviceType(&type) == NmcOpStatus::eSUCCESS)
        m_gLog.wLog(kLimit, kLevel, L"\tdeviceType = %ls\n", type.value.c_str());
    NmcString name;
    if (device.GetFriendlyName(&name) == NmcOpStatus::eSUCCESS)
        m_gLog.wLog(kLimit, kLevel, L"\tfriendlyName = %ls\n", name.c_str());
    m_gLog.wLog(kLimit, kLevel, L"\n");
    return 1;
}

int NmcDeviceUtil::DegubPrintSpecVersion(NmcRootDevice* rootDevice) const
{
    if (rootDevice == nullptr)
        return 0;
    unsigned int major = 0;
    unsigned int minor = 0;
    // On failure only the error line appears, without the blank version lines that
    // DebugPrintAllInformation adds.
    const NmcOpStatus::nmcStatus status = rootDevice->GetSpecVersion(&major, &minor);
    if (status == NmcOpStatus::eSUCCESS) {
        m_gLog.wLog(kLimit, kLevel, L"specVersion.major = [%d]\n", static_cast<int>(major));
        m_gLog.wLog(kLimit, kLevel, L"specVersion.minor = [%d]\n", static_cast<int>(minor));
    } else {
        m_gLog.wLog(kLimit, kLevel, L"Error: NmcRootDevice::GetSpecVersion returned [%ls]\n", StatusText(status));
    }
    return 0;
}

int NmcDeviceUtil::DegubPrintIgnoredLocation() const
{
    // The length is passed to %d without a cast, so GetQueueLength has to keep returning a value
    // of int size. It is a snapshot; the queue may have changed by the time the line is read.
    m_gLog.wLog(kLimit, kLevel, L"Length of SSDP queue = [%d]\n", NmcSSDPManager::GetInstance()->GetQueueLength());
    NmcIgnoredLocationList::GetInstance()->DebugPrint();
    return 1;
}

void NmcDeviceUtil::SetTTL(int ttl)
{
    // The value is handed on as given, with no range check on the way. It goes to the SSDP
    // manager, whereas the MX value is held by the device manager.
    NmcSSDPManager::GetInstance()->SetTTL(ttl);
}

void NmcDeviceUtil::SetMX(unsigned int mx)
{
    // This is one atomic store that does not take the search mutex, so it can be called while a
    // search runs, and a reader gets either the old or the new value. The call starts no search
    // itself.
    NmcDeviceManagerImpl::GetInstance()->SetMX(mx);
}
