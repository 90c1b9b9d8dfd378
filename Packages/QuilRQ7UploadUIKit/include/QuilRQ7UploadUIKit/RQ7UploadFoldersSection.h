#pragma once

#include "QuilRQ7UploadUIKit/RQ7Section.h"

namespace quil {

class RQ7UploadFolderRow;
class RQ7UploadStation;

// "Upload Folders": forUpload and doneUpload, each stored and applied to the
// station when another folder is chosen, then any rows the host adds.
// Main thread.
class RQ7UploadFoldersSection : public RQ7Section {
    Q_OBJECT

public:
    // `extra` (may be null) is shown after the two folder rows.
    RQ7UploadFoldersSection(RQ7UploadStation &station, QWidget *extra = nullptr, QWidget *parent = nullptr);

    RQ7UploadFolderRow *forUploadRow() const { return m_forUpload; }
    RQ7UploadFolderRow *doneRow() const { return m_done; }

private:
    RQ7UploadStation &m_station;
    RQ7UploadFolderRow *m_forUpload = nullptr;
    RQ7UploadFolderRow *m_done = nullptr;
};

} // namespace quil
