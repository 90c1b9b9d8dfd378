#pragma once

#include "QuilRQ7UploadUIKit/UploadStatusLight.h"

#include <QuilRQ7Upload/RQ7UploadCounts.h>

#include <QColor>
#include <QString>
#include <QWidget>

#include <optional>

namespace quil {

class RQ7UploadStation;

// The upload station behind the generic upload light: the station's counts,
// running wish and account hold, the queue's folder problem and forUpload
// folder, and the account check's event, shown as one UploadStatusLight whose
// "Start Uploads" switches uploading on and "Check Again" checks the account
// at once. No state of its own: it follows the station's signals. Main thread.
class RQ7UploadStatusLight : public QWidget {
    Q_OBJECT

public:
    struct Options {
        QString systemImage;
        QString name;
        double diameter = 22;
        std::optional<QColor> fill;
        std::optional<QColor> readyTint;
        QString logCategory;
        std::optional<UploadStatusLight::Action> extraAction;
        Clock *clock = nullptr; // the system clock when unset
    };

    RQ7UploadStatusLight(RQ7UploadStation &station, Options options, QWidget *parent = nullptr);

    // The station's snapshot as the light reads it.
    static UploadStatusLight::Status status(const RQ7UploadStation &station);
    static UploadStatusLight::Status status(const RQ7UploadCounts &counts, bool wantsRunning,
                                            const std::optional<QString> &accountHold,
                                            const std::optional<QString> &event,
                                            const std::optional<QString> &sourceFolderProblem);

    UploadStatusLight *light() const { return m_light; }

private:
    void follow();
    static std::optional<QString> queueFolder(const RQ7UploadStation &station);

    RQ7UploadStation &m_station;
    UploadStatusLight *m_light = nullptr;
};

} // namespace quil
