#pragma once

#include "QuilRQ7UploadUIKit/RQ7Section.h"

#include <QuilPlatform/Clock.h>

class QCheckBox;
class QComboBox;
class QLineEdit;

namespace quil {

class RQ7Caption;
class RQ7FieldCommit;
class RQ7UploadStation;

// "Uploads": the Uploading switch, the account and location, what the service
// says of them, how many uploads run at once and what a taken name does. The
// account and location reach the settings and the running queue only when
// committed (Enter, leaving the field, or a pause in typing); the pickers
// apply at once through the station's setters. Main thread.
class RQ7UploadAccountSection : public RQ7Section {
    Q_OBJECT

public:
    enum class RunningToggle { Shown, Hidden };

    RQ7UploadAccountSection(RQ7UploadStation &station, RunningToggle toggle, QWidget *parent = nullptr,
                            Clock &clock = Clock::system());

    static QString runningHint(bool wantsRunning);
    // The held notice is shown only while uploading is wanted.
    static bool showsHeldNotice(bool wantsRunning, bool held);

private:
    QWidget *buildRows(RunningToggle toggle, Clock &clock);
    void refreshStation();
    void followDefaults(const QString &key);

    RQ7UploadStation &m_station;
    QCheckBox *m_running = nullptr;
    RQ7Caption *m_runningHint = nullptr;
    RQ7Caption *m_held = nullptr;
    QLineEdit *m_account = nullptr;
    QLineEdit *m_location = nullptr;
    RQ7FieldCommit *m_accountCommit = nullptr;
    RQ7FieldCommit *m_locationCommit = nullptr;
    QComboBox *m_photos = nullptr;
    QComboBox *m_movies = nullptr;
    QComboBox *m_importCollision = nullptr;
    QComboBox *m_doneCollision = nullptr;
};

} // namespace quil
