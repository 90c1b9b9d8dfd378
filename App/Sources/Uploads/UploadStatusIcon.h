#pragma once

#include <QToolButton>

#include <functional>

namespace quil {

class UserDefaults;

// The small upload icon of the station windows: shown only while finished
// movies get an upload copy that goes to direct upload
// ("prefEnablePrepareForUpload" on, "prefCopyToUploadFolderSource"
// "directUpload"), followed live: its host shows or hides it on shownChanged
// (a tool bar hides its widgets through their actions). Its menu offers
// "Open Uploads Settings", which runs the host's `onOpen`. Main thread.
class UploadStatusIcon : public QToolButton {
    Q_OBJECT
public:
    UploadStatusIcon(double diameter, std::function<void()> onOpen, UserDefaults &defaults, QWidget *parent = nullptr);

    // Whether the icon shows for these two settings.
    static bool isShown(const UserDefaults &defaults);
    bool isShown() const { return m_shown; }

Q_SIGNALS:
    void shownChanged(bool shown);

private:
    void refresh();

    UserDefaults &m_defaults;
    bool m_shown = false;
};

} // namespace quil
