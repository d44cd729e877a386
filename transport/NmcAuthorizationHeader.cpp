/*
 * Turns the entries of a password setting into one authorization header line. MakeHeader keeps the
 * setting in a member, lets the two part builders fill m_dbWrite and m_contentRead from it, and
 * encodes both together. The members are reset on each call, so one object can build several
 * headers in turn.
 */
#include "transport/NmcAuthorizationHeader.h"

#include "transport/NmcPasswordSettingImpl.h"

NmcAuthorizationHeader::NmcAuthorizationHeader() : m_setting(nullptr) {}

NmcAuthorizationHeader::~NmcAuthorizationHeader() {}

NmcOpStatus::nmcStatus NmcAuthorizationHeader::MakeHeader(NmcPasswordSetting* setting, std::string* header)
{
    if (header == nullptr)
        return NmcOpStatus::eERR_POINTER_IS_NULL;
    m_setting = setting;
    m_dbWrite.clear();
    m_contentRead.clear();
    m_header = "Authorization: X-AV-CAS-Basic ";
    // The write part has to come first: the read part looks at m_dbWrite to decide whether it
    // begins with a ";".
    MakeDbWritePart();
    MakeContentReadPart();
    if (m_dbWrite.empty() && m_contentRead.empty()) {
        header->clear();
        return NmcOpStatus::eSUCCESS;
    }
    m_header += encode(":" + m_dbWrite + m_contentRead);
    m_header += "\r\n";
    *header = m_header;
    return NmcOpStatus::eSUCCESS;
}

void NmcAuthorizationHeader::MakeDbWritePart()
{
    if (m_setting == nullptr)
        return;
    // The write entry's user name is not sent.
    for (const NmcPasswordEntry& entry : m_setting->m_pImpl->m_entries) {
        if (entry.type == eAUTH_WRITE) {
            if (!entry.password.empty())
                m_dbWrite = "db-write=" + encode(entry.password);
            // The first write entry decides, even when its password is empty; later write entries
            // are not looked at.
            return;
        }
    }
}

void NmcAuthorizationHeader::MakeContentReadPart()
{
    if (m_setting == nullptr)
        return;
    std::string list;
    for (const NmcPasswordEntry& entry : m_setting->m_pImpl->m_entries) {
        if (entry.type != eAUTH_READ || entry.user.empty() || entry.password.empty())
            continue;
        // Two complete entries give B(user1),B(password1);B(user2),B(password2); a skipped entry
        // leaves no stray ";".
        if (!list.empty())
            list += ';';
        list += encode(entry.user) + "," + encode(entry.password);
    }
    if (list.empty())
        return;
    if (!m_dbWrite.empty())
        m_contentRead = ";";
    m_contentRead += "content-read=" + encode(list);
}

std::string NmcAuthorizationHeader::encode(const std::string& bytes)
{
    char* text = nullptr;
    if (Encode(reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()), &text) < 0)
        return std::string();
    return text;
}
