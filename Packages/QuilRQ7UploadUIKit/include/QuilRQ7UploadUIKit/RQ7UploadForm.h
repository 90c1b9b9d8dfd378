#pragma once

#include <QWidget>

namespace quil {

class RQ7UploadStation;

// The five upload sections of one station in one form, in a fixed order:
// account (with the Uploading toggle), folders, add files, queue and
// advanced, for a host that wants all of them in one place. Each section
// binds its own settings, so the form keeps no state of its own. The sections
// follow the section wrapper the host puts on an ancestor. Main thread.
class RQ7UploadForm : public QWidget {
    Q_OBJECT

public:
    explicit RQ7UploadForm(RQ7UploadStation &station, QWidget *parent = nullptr);

    RQ7UploadStation &station() const { return m_station; }

private:
    RQ7UploadStation &m_station;
};

} // namespace quil
