#pragma once

#include "QuilRQ7UploadUIKit/RQ7Section.h"

namespace quil {

class RQ7DropZone;
class RQ7UploadStation;

// "Add Files": the drop zone, whose drops and choices go to the station's
// import. Main thread.
class RQ7UploadAddFilesSection : public RQ7Section {
    Q_OBJECT

public:
    explicit RQ7UploadAddFilesSection(RQ7UploadStation &station, QWidget *parent = nullptr);

    RQ7DropZone *dropZone() const { return m_dropZone; }

private:
    RQ7DropZone *m_dropZone;
};

} // namespace quil
