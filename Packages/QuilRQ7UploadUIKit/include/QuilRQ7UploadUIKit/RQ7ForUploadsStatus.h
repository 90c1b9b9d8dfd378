#pragma once

#include "QuilRQ7UploadUIKit/RQ7Tint.h"

#include <QuilRQ7Upload/RQ7UploadHealth.h>
#include <QuilRQ7Upload/RQ7UploadItem.h>

#include <QList>
#include <QWidget>

#include <optional>

class QLabel;
class QToolButton;

namespace quil {

class RQ7UploadStation;

// The forUpload queue's one-line status: the station's health as a short
// text with a tint, an optional symbol, a tooltip and, for an account hold, a
// Retry button that asks the service again. Follows the station. Main thread.
class RQ7ForUploadsStatus : public QWidget {
    Q_OBJECT

public:
    struct Status {
        QString text;
        RQ7Tint tint = RQ7Tint::Secondary;
        QString icon;                // empty: none
        std::optional<QString> help; // none: the text is its own tooltip
        bool retry = false;
        friend bool operator==(const Status &, const Status &) = default;
    };

    explicit RQ7ForUploadsStatus(RQ7UploadStation &station, QWidget *parent = nullptr);

    // Rows that still have to go, a movie with its thumbnail counted once.
    static int waitingCount(const QList<RQ7UploadItem> &rows);
    // `addressProblem`: the station refuses its server address.
    static Status statusOf(const RQ7UploadHealth &health, int waiting, const std::optional<QString> &addressProblem);

    const Status &status() const { return m_status; }

private:
    void refresh();

    RQ7UploadStation &m_station;
    Status m_status;
    QLabel *m_icon;
    QLabel *m_text;
    QToolButton *m_retry;
};

} // namespace quil
