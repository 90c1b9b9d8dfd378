#pragma once

#include <QuilBuildInfoKit/SigningInfo.h>
#include <QuilCore/AppVersionInfo.h>
#include <QuilPlatform/Clock.h>

#include <QWidget>

#include <optional>

class QFormLayout;
class QGroupBox;
class QLabel;
class QVBoxLayout;

namespace quil {

class DeviceListSection;

// The content of the "Build & Signing" sheet: the build's version, build and
// commit, then the Profile, Signing and Devices sections of its signing
// information. The per-device breakdown and the device list appear after seven
// quick clicks on the Total row and hide again after seven more. Owned by its
// parent widget; main thread.
class BuildInfoView : public QWidget {
    Q_OBJECT
public:
    // Counts clicks on the Total row: a pause of more than 1.5 s starts a new
    // series, and every seventh click of a series toggles the details.
    struct RevealGesture {
        int tapCount = 0;
        std::optional<Clock::SteadyTime> lastTapAt;

        // True when this click toggles the details.
        bool tap(Clock::SteadyTime now);
    };

    // Without signing information only the build section is shown.
    BuildInfoView(std::optional<SigningInfo> info, AppVersionInfo version, Clock &clock, QWidget *parent = nullptr);

    bool showDevices() const { return m_showDevices; }
    // A click on the Total row.
    void tapTotal();

private:
    QGroupBox *addSection(const QString &title, const QString &objectName, QFormLayout **form);
    void addFooter(QGroupBox *section, const QString &text, const QString &objectName);
    void buildVersionSection();
    void buildProfileSection(const SigningInfo &info);
    void buildSigningSection(const SigningInfo &info);
    void buildDevicesSection(const SigningInfo &info);
    void updateDevices();

    std::optional<SigningInfo> m_info;
    AppVersionInfo m_version;
    Clock &m_clock;
    bool m_showDevices = false;
    RevealGesture m_reveal;
    QVBoxLayout *m_sections = nullptr;
    QFormLayout *m_devicesForm = nullptr;
    QList<QWidget *> m_detailRows;
    QWidget *m_unclassifiedRow = nullptr;
    QLabel *m_devicesFooter = nullptr;
    DeviceListSection *m_deviceList = nullptr;
};

} // namespace quil
