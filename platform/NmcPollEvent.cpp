/*
 * Wraps a non-blocking eventfd whose kernel counter is the event state, so several Set calls
 * before one Consume collapse into a single event.
 */
#include "platform/NmcPollEvent.h"

#include <cerrno>
#include <cstdint>
#include <sys/eventfd.h>
#include <unistd.h>

#include "NmcStringUtil.h"

NmcPollEvent::NmcPollEvent() : m_fd(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (m_fd < 0)
        m_gStringUtil.PrintErrorString(errno);
}

NmcPollEvent::~NmcPollEvent()
{
    if (m_fd >= 0)
        close(m_fd);
}

void NmcPollEvent::Set()
{
    const uint64_t one = 1;
    // EAGAIN means the counter is full, so the event is already set.
    if (m_fd >= 0 && write(m_fd, &one, sizeof(one)) < 0 && errno != EAGAIN)
        m_gStringUtil.PrintErrorString(errno);
}

int NmcPollEvent::Consume()
{
    uint64_t count = 0;
    return m_fd >= 0 && read(m_fd, &count, sizeof(count)) == sizeof(count) && count != 0 ? 1 : 0;
}
