/*
 * Holds one item's optional upload progress and emits progressChanged() only when a new value
 * differs from the old.
 */
#include "QuilRQ7Upload/RQ7ItemProgress.h"

namespace quil {

RQ7ItemProgress::RQ7ItemProgress(QObject *parent)
    : QObject(parent)
{
}

void RQ7ItemProgress::setProgress(const std::optional<RQ7Progress> &progress)
{
    if (m_progress == progress)
        return;
    m_progress = progress;
    Q_EMIT progressChanged();
}

} // namespace quil
