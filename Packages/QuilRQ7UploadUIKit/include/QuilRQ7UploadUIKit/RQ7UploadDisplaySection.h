#pragma once

#include "QuilRQ7UploadUIKit/RQ7Section.h"

class QCheckBox;
class QComboBox;

namespace quil {

class RQ7Caption;
class RQ7UploadStation;

// "Queue": whether the queue shows thumbnails and how an upload's progress
// is drawn, both stored at once in the station's settings. Main thread.
class RQ7UploadDisplaySection : public RQ7Section {
    Q_OBJECT

public:
    explicit RQ7UploadDisplaySection(RQ7UploadStation &station, QWidget *parent = nullptr);

    static QString note(bool showThumbnails);

private:
    void refresh();

    QCheckBox *m_thumbnails;
    QComboBox *m_style;
    RQ7Caption *m_note;
};

} // namespace quil
