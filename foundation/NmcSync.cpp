/*
 * Lock and Unlock enter and leave m_sync, which copying and assignment never transfer.
 */
#include "NmcSync.h"

NmcSync::NmcSync() {}

NmcSync::NmcSync(const NmcSync&) {}

NmcSync::~NmcSync() {}

NmcSync& NmcSync::operator=(const NmcSync&)
{
    return *this;
}

void NmcSync::Lock()
{
    m_sync.Enter();
}

void NmcSync::Unlock()
{
    m_sync.Leave();
}
