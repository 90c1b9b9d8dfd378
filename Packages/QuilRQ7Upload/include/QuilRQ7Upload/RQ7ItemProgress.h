#pragma once

#include "QuilRQ7Upload/RQ7Progress.h"

#include <QObject>

#include <optional>

namespace quil {

// The byte progress of one file while its upload runs, so that a view shows it
// without the queue's rows changing. Made and owned by RQ7UploadQueue; main thread.
class RQ7ItemProgress : public QObject {
    Q_OBJECT

public:
    explicit RQ7ItemProgress(QObject *parent = nullptr);

    const std::optional<RQ7Progress> &progress() const { return m_progress; }
    void setProgress(const std::optional<RQ7Progress> &progress);

Q_SIGNALS:
    void progressChanged();

private:
    std::optional<RQ7Progress> m_progress;
};

} // namespace quil
