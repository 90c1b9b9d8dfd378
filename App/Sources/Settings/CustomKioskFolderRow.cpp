#include "Settings/CustomKioskFolderRow.h"

#include "Settings/FolderPrefRow.h"
#include "Settings/SettingsCaption.h"
#include "Common/SalesStationSettings.h"

#include <QuilPlatform/UserDefaults.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

CustomKioskFolderRow::CustomKioskFolderRow(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_path(new QLabel(this))
    , m_clear(new QPushButton(QStringLiteral("Clear"), this))
{
    setObjectName(SalesStationSettings::customKioskFolder.key());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(QStringLiteral("Custom kiosk art folder"), this));
    auto *row = new QHBoxLayout;
    m_path->setObjectName(QStringLiteral("path"));
    SettingsCaption::style(m_path);
    m_path->setMinimumWidth(40);
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_path, 1, Qt::AlignVCenter);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), this);
    choose->setObjectName(QStringLiteral("choose"));
    connect(choose, &QPushButton::clicked, this, &CustomKioskFolderRow::choose);
    row->addWidget(choose, 0, Qt::AlignVCenter);
    m_clear->setObjectName(QStringLiteral("clear"));
    connect(m_clear, &QPushButton::clicked, this,
            [this] { m_defaults.set(SalesStationSettings::customKioskFolder.key(), QString()); });
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addLayout(row);

    showPath();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == SalesStationSettings::customKioskFolder.key())
            showPath();
    });
}

bool CustomKioskFolderRow::folderExists(const QString &path)
{
    return FolderPrefRow::pathExists(path);
}

QString CustomKioskFolderRow::path() const
{
    return SalesStationSettings::customKioskFolder.read(m_defaults);
}

void CustomKioskFolderRow::choose()
{
    if (m_chooser) {
        m_chooser->raise();
        return;
    }
    const QString current = path();
    m_chooser = new QFileDialog(window(), QStringLiteral("Choose Kiosk Art Folder"),
                                current.isEmpty() ? QString() : FolderPrefRow::expandedPath(current));
    m_chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser->setFileMode(QFileDialog::Directory);
    m_chooser->setOption(QFileDialog::ShowDirsOnly);
    // Only a chosen folder is stored: cancelling leaves the setting as it was.
    connect(m_chooser, &QFileDialog::fileSelected, this, [this](const QString &folder) {
        if (!folder.isEmpty())
            m_defaults.set(SalesStationSettings::customKioskFolder.key(), QFileInfo(folder).absoluteFilePath());
    });
    m_chooser->open();
}

void CustomKioskFolderRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showPath(); // the folder may have come or gone meanwhile
}

void CustomKioskFolderRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    showPath();
}

void CustomKioskFolderRow::showPath()
{
    const QString stored = path();
    const QString shown = stored.isEmpty() ? QStringLiteral("Built-in theme (ForKiosk)") : stored;
    m_missing = !stored.isEmpty() && !folderExists(stored);
    m_path->setText(m_path->fontMetrics().elidedText(shown, Qt::ElideMiddle, std::max(40, m_path->width())));
    m_path->setToolTip(shown);
    QPalette palette = m_path->palette();
    palette.setColor(QPalette::WindowText, m_missing ? QColor(Qt::red) : palette.color(QPalette::PlaceholderText));
    m_path->setPalette(palette);
    m_clear->setVisible(!stored.isEmpty());
}

} // namespace quil
