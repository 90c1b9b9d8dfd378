/*
 * Keeps an upload light in step with two settings and the station's health, and tells its host
 * when the light should appear or go. refresh() is the one place where this is decided: the
 * constructor, the settings' change signal and the station's health signal all lead to it. The
 * light is built at the first refresh whose settings allow it and is then kept, even while the
 * icon counts as hidden.
 */
#include "Uploads/UploadStatusIcon.h"

#include "Uploads/UploadsController.h"
#include "Common/CameraStationSettings.h"
#include "Common/NetworkStatusLight.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilRQ7UploadUIKit/RQ7UploadStatusLight.h>
#include <QuilUIKit/StatusLight.h>

#include <QHBoxLayout>

namespace quil {

// The shared station is wrapped in a function, so constructing the icon does not by itself create
// the uploads controller.
UploadStatusIcon::UploadStatusIcon(double diameter, std::function<void()> onOpen, UserDefaults &defaults,
                                   QWidget *parent)
    : UploadStatusIcon(diameter, std::move(onOpen), defaults,
                       [] () -> RQ7UploadStation & { return UploadsController::shared().station(); }, parent)
{
}

UploadStatusIcon::UploadStatusIcon(double diameter, std::function<void()> onOpen, UserDefaults &defaults,
                                   StationSource station, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
    , m_onOpen(std::move(onOpen))
    , m_defaults(defaults)
    , m_station(std::move(station))
{
    setObjectName(QStringLiteral("uploadStatusIcon"));
    StatusLight::setStyleBelow(this, style());
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Needs the layout made above, since it may add the light at once. A shownChanged emitted here
    // comes before the host can connect, so the host has to read isShown() after construction.
    refresh();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == CameraStationSettings::enablePrepareForUpload.key()
            || key == CameraStationSettings::copyToUploadFolderSource.key())
            refresh();
    });
}

// A paused station with 2 unfinished rows still shows; paused with 0 it does not. Health of
// another kind shows whatever its count.
bool UploadStatusIcon::isShown(bool prepare, UploadCopySource source, const RQ7UploadHealth &health)
{
    if (!prepare || source != UploadCopySource::directUpload)
        return false;
    // Uploading switched off with no unfinished row: nothing to tell.
    return !(health.kind == RQ7UploadHealth::Kind::Paused && health.count == 0);
}

StatusLightStyle UploadStatusIcon::style()
{
    // The station windows' lights share one look: green, yellow, red and
    // orange on a dark disc, no shadow, the count at the top trailing corner.
    return NetworkStatusLight::style();
}

// The size is remembered as well as applied, because a light built later takes its diameter from
// m_diameter.
void UploadStatusIcon::setDiameter(double diameter)
{
    m_diameter = diameter;
    if (m_light)
        m_light->light()->light()->setDiameter(diameter);
}

void UploadStatusIcon::refresh()
{
    const bool prepare = CameraStationSettings::enablePrepareForUpload.read(m_defaults);
    const UploadCopySource source = storedUploadCopySource(CameraStationSettings::copyToUploadFolderSource.read(m_defaults));
    // The station is reached only once the settings let the icon show.
    if (!m_light && isShown(prepare, source, RQ7UploadHealth::idle())) {
        RQ7UploadStation &station = m_station();
        RQ7UploadStatusLight::Options options;
        options.systemImage = QStringLiteral("icloud.and.arrow.up");
        options.name = QStringLiteral("Cloud");
        options.diameter = m_diameter;
        options.fill = QColor(Qt::transparent);
        options.logCategory = QStringLiteral("upload");
        options.extraAction = UploadStatusLight::Action{QStringLiteral("Open Uploads Settings"),
                                                        QStringLiteral("gearshape"), [this] {
                                                            // Calling an empty std::function would throw, so a
                                                            // host may pass no handler.
                                                            if (m_onOpen)
                                                                m_onOpen();
                                                        }};
        m_light = new RQ7UploadStatusLight(station, options, this);
        layout()->addWidget(m_light);
        connect(&station, &RQ7UploadStation::healthChanged, this, &UploadStatusIcon::refresh);
    }
    // Without a light the test stops at m_light, so m_station() is not called. The widget's own
    // visibility is left alone; only the flag and the signal change, and the signal is sent only
    // when the answer differs from the last one.
    const bool shown = m_light && isShown(prepare, source, m_station().health());
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

} // namespace quil
