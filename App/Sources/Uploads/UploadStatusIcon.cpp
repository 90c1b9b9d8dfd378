#include "Uploads/UploadStatusIcon.h"

#include "Uploads/UploadCopySource.h"
#include "Common/CameraStationSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/UserDefaults.h>

#include <QMenu>

namespace quil {

namespace {


} // namespace

UploadStatusIcon::UploadStatusIcon(double diameter, std::function<void()> onOpen, UserDefaults &defaults, QWidget *parent)
    : QToolButton(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("uploadStatusIcon"));
    setIcon(SystemImage::icon(QStringLiteral("icloud.and.arrow.up")));
    setIconSize(QSize(int(diameter), int(diameter)));
    setAutoRaise(true);
    setToolTip(QStringLiteral("Cloud uploads"));
    setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(this);
    QAction *open = menu->addAction(SystemImage::icon(QStringLiteral("gearshape")), QStringLiteral("Open Uploads Settings"));
    open->setObjectName(QStringLiteral("openUploadsSettings"));
    connect(open, &QAction::triggered, this, [onOpen = std::move(onOpen)] {
        Log::shared().info("upload", QStringLiteral("Cloud upload light: Open Uploads Settings"));
        if (onOpen)
            onOpen();
    });
    setMenu(menu);
    refresh();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == CameraStationSettings::enablePrepareForUpload.key()
            || key == CameraStationSettings::copyToUploadFolderSource.key())
            refresh();
    });
}

bool UploadStatusIcon::isShown(const UserDefaults &defaults)
{
    if (!CameraStationSettings::enablePrepareForUpload.read(defaults))
        return false;
    const QString raw = CameraStationSettings::copyToUploadFolderSource.read(defaults);
    return uploadCopySourceFromRaw(raw) == UploadCopySource::directUpload;
}

void UploadStatusIcon::refresh()
{
    const bool shown = isShown(m_defaults);
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT shownChanged(shown);
}

} // namespace quil
