/*
 * Shows the stored kiosk art folder and lets the user replace or clear it. The buttons write only
 * to the defaults; the change signal then leads to `showPath`, which redraws the label and the
 * Clear button. A change made elsewhere to the same key therefore shows here too.
 */
#include "Settings/CustomKioskFolderRow.h"

#include "Settings/FolderPathLabel.h"
#include "Settings/FolderPrefRow.h"
#include "Common/SalesStationSettings.h"

#include <QuilPlatform/UserDefaults.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

CustomKioskFolderRow::CustomKioskFolderRow(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_path(new FolderPathLabel(this))
    , m_clear(new QPushButton(QStringLiteral("Clear"), this))
{
    setObjectName(SalesStationSettings::customKioskFolder.key());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(QStringLiteral("Custom kiosk art folder"), this));
    auto *row = new QHBoxLayout;
    row->addWidget(m_path, 1, Qt::AlignVCenter);
    auto *choose = new QPushButton(QStringLiteral("Choose…"), this);
    choose->setObjectName(QStringLiteral("choose"));
    connect(choose, &QPushButton::clicked, this, &CustomKioskFolderRow::choose);
    row->addWidget(choose, 0, Qt::AlignVCenter);
    m_clear->setObjectName(QStringLiteral("clear"));
    // Clearing stores an empty string, which `showPath` reads as no folder chosen.
    connect(m_clear, &QPushButton::clicked, this,
            [this] { m_defaults.set(SalesStationSettings::customKioskFolder.key(), QString()); });
    row->addWidget(m_clear, 0, Qt::AlignVCenter);
    column->addLayout(row);

    // The signal reports only later changes, so the stored value is drawn once here.
    showPath();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == SalesStationSettings::customKioskFolder.key())
            showPath();
    });
}

QLabel *CustomKioskFolderRow::pathLabel() const
{
    return m_path;
}

bool CustomKioskFolderRow::shownAsMissing() const
{
    return m_path->shownAsMissing();
}

QString CustomKioskFolderRow::path() const
{
    return SalesStationSettings::customKioskFolder.read(m_defaults);
}

void CustomKioskFolderRow::choose()
{
    // One chooser at a time: a second click raises the open one. It deletes itself on closing,
    // which resets the `QPointer` to null and lets the next click make a new one.
    if (m_chooser) {
        m_chooser->raise();
        return;
    }
    const QString current = path();
    // The chooser starts in the expanded form of the stored path, or in its default folder when
    // none is stored.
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
    // `open` returns at once, so the result arrives through `fileSelected`, not here.
    m_chooser->open();
}

void CustomKioskFolderRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showPath(); // the folder may have come or gone meanwhile
}

void CustomKioskFolderRow::showPath()
{
    const QString stored = path();
    const QString shown = stored.isEmpty() ? QStringLiteral("Built-in theme (ForKiosk)") : stored;
    // Only a stored path can be missing: the built-in text is no path, so it is not checked on
    // disk.
    m_path->showPath(shown, !stored.isEmpty() && !FolderPrefRow::pathExists(stored));
    m_clear->setVisible(!stored.isEmpty());
}

} // namespace quil
