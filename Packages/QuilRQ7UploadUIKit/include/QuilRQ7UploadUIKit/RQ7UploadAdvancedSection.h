#pragma once

#include "QuilRQ7UploadUIKit/RQ7Section.h"

#include <QuilPlatform/Clock.h>

class QLineEdit;

namespace quil {

class RQ7Caption;
class RQ7FieldCommit;
class RQ7UploadStation;

// "Uploads — Advanced": the upload service's address, stored and applied only
// when committed (Enter, leaving the field, or a pause in typing). An address
// the station refuses (not https, loopback excepted) shows in red under it;
// nothing is sent to it. Rows the host adds follow. Main thread.
class RQ7UploadAdvancedSection : public RQ7Section {
    Q_OBJECT

public:
    RQ7UploadAdvancedSection(RQ7UploadStation &station, QWidget *extra = nullptr, QWidget *parent = nullptr,
                             Clock &clock = Clock::system());

    QLineEdit *serverField() const { return m_server; }

private:
    void refreshProblem();

    RQ7UploadStation &m_station;
    QLineEdit *m_server;
    RQ7FieldCommit *m_commit;
    RQ7Caption *m_problem;
};

} // namespace quil
