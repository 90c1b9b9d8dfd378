#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <limits>

namespace quil {

class DoneUploadsModel;
class Clock;

// The one object through which the application drives direct uploads. So far
// it keeps the doneUpload list: what the doneUpload folder holds, rescanned
// when asked. Lives on the main thread; its owner keeps it for the run.
class RQ7UploadStation : public QObject {
    Q_OBJECT

public:
    struct Setup {
        // The doneUpload folder as the settings give it now; asked at every reload.
        std::function<QString()> doneFolder;
    };

    explicit RQ7UploadStation(Setup setup, QObject *parent = nullptr);
    RQ7UploadStation(Setup setup, Clock &clock, QObject *parent = nullptr);
    ~RQ7UploadStation() override;

    DoneUploadsModel &done() const { return *m_done; }
    // The most entries the doneUpload list loads: all of them.
    int doneListLimit() const { return std::numeric_limits<int>::max(); }

    // Asks the doneUpload list to rescan the doneUpload folder; `force` skips
    // the spacing between scans.
    void reloadDoneList(bool force);

private:
    Setup m_setup;
    DoneUploadsModel *m_done; // child of this station
};

} // namespace quil
