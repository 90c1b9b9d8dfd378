#pragma once

#include "Uploads/UploadCopySource.h"

#include <QuilRQ7Upload/RQ7UploadHealth.h>
#include <QuilUIKit/StatusLightStyle.h>

#include <QWidget>

#include <functional>
#include <optional>

namespace quil {

class RQ7UploadStation;
class RQ7UploadStatusLight;
class UserDefaults;

// The small upload light of the station windows: the upload station's light,
// in the application's colours, shown only while finished movies get an upload
// copy that goes to direct upload ("prefEnablePrepareForUpload" on,
// "prefCopyToUploadFolderSource" "directUpload", empty or unknown) and the station is not
// stopped with nothing waiting. Both settings and the station's health are
// followed live; its host shows or hides it on shownChanged (a tool bar hides
// its widgets through their actions). Its popover adds "Open Uploads
// Settings", which closes the popover and runs the host's `onOpen`. The
// station is reached only once the settings show the icon. Main thread.
class UploadStatusIcon : public QWidget {
    Q_OBJECT
public:
    // The upload station shown: the application's one unless a test gives another.
    using StationSource = std::function<RQ7UploadStation &()>;

    UploadStatusIcon(double diameter, std::function<void()> onOpen, UserDefaults &defaults, QWidget *parent = nullptr);
    UploadStatusIcon(double diameter, std::function<void()> onOpen, UserDefaults &defaults, StationSource station,
                     QWidget *parent = nullptr);

    // The visibility rules; `health` is read only when the settings allow the icon.
    static bool isShown(bool prepare, UploadCopySource source, const RQ7UploadHealth &health);
    bool isShown() const { return m_shown; }
    // The look of the light and everything in it.
    static StatusLightStyle style();

    void setDiameter(double diameter);
    // The station's light, once the settings have shown the icon.
    RQ7UploadStatusLight *light() const { return m_light; }

Q_SIGNALS:
    void shownChanged(bool shown);

private:
    void refresh();

    double m_diameter;
    std::function<void()> m_onOpen;
    UserDefaults &m_defaults;
    StationSource m_station;
    RQ7UploadStatusLight *m_light = nullptr;
    bool m_shown = false;
};

} // namespace quil
