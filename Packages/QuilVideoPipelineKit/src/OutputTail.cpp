/*
 * Keeps just the last kLimit bytes of the appended output, under a mutex so that threads can
 * append and read concurrently.
 */
#include "QuilVideoPipelineKit/OutputTail.h"

namespace quil {

void OutputTail::append(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return;
    std::lock_guard lock(m_mutex);
    m_data += bytes;
    if (m_data.size() > kLimit)
        m_data.remove(0, m_data.size() - kLimit);
}

QString OutputTail::text() const
{
    std::lock_guard lock(m_mutex);
    return QString::fromUtf8(m_data);
}

} // namespace quil
