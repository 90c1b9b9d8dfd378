/*
 * Shows one folder setting and lets the user change it or reveal it. The path lives in the
 * defaults only: the chooser writes there, and the changed signal brings the new text back to the
 * label, so a write made elsewhere takes the same route. The "~" is expanded at the point of use,
 * for the existence test, the chooser's start folder and the reveal, while the label gets the text
 * as stored.
 */
#include "Settings/FolderPrefRow.h"

#include "Common/AppPrefs.h"
#include "Settings/FolderPathLabel.h"

#include <QuilPlatform/StandardPaths.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/Workspace.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

FolderPrefRow::FolderPrefRow(UserDefaults &defaults, const QString &title, const QString &prefKey, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_prefKey(prefKey)
    , m_path(new FolderPathLabel(this))
{
    setObjectName(prefKey);
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout;
    column->setSpacing(4);
    column->addWidget(new QLabel(title, this));
    column->addWidget(m_path);
    row->addLayout(column, 1);
    auto *change = new QPushButton(QStringLiteral("Change…"), this);
    change->setObjectName(QStringLiteral("change"));
    connect(change, &QPushButton::clicked, this, &FolderPrefRow::change);
    row->addWidget(change);
    auto *reveal = new QPushButton(QStringLiteral("Reveal"), this);
    reveal->setObjectName(QStringLiteral("reveal"));
    reveal->setToolTip(QStringLiteral("Show in Files"));
    connect(reveal, &QPushButton::clicked, this, &FolderPrefRow::reveal);
    row->addWidget(reveal);

    showPath();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        // Other keys are skipped, so an unrelated setting causes no look at the disk.
        if (key == m_prefKey)
            showPath();
    });
}

QString FolderPrefRow::expandedPath(const QString &path)
{
    // Only a lone "~" or "~/" is expanded: with the home folder /home/ann, "~/Logs" becomes
    // "/home/ann" + "/Logs", while "~bob/Logs" comes back unchanged.
    if (path == u"~" || path.startsWith(u"~/"))
        return StandardPaths::home() + path.mid(1);
    return path;
}

bool FolderPrefRow::pathExists(const QString &path)
{
    const QString expanded = expandedPath(path);
    return !expanded.isEmpty() && QFileInfo::exists(expanded);
}

QLabel *FolderPrefRow::pathLabel() const
{
    return m_path;
}

bool FolderPrefRow::shownAsMissing() const
{
    return m_path->shownAsMissing();
}

QString FolderPrefRow::path() const
{
    return m_defaults.stringValue(m_prefKey, AppPrefs::defaultFolderPath(m_prefKey));
}

void FolderPrefRow::change()
{
    // A second click raises the open chooser. Closing deletes the dialog, which empties the
    // QPointer, so the next click builds a new one.
    if (m_chooser) {
        m_chooser->raise();
        return;
    }
    m_chooser = new QFileDialog(window(), QStringLiteral("Choose Folder"), expandedPath(path()));
    m_chooser->setAttribute(Qt::WA_DeleteOnClose);
    m_chooser->setFileMode(QFileDialog::Directory);
    m_chooser->setOption(QFileDialog::ShowDirsOnly);
    connect(m_chooser, &QFileDialog::fileSelected, this, [this](const QString &folder) {
        if (!folder.isEmpty())
            m_defaults.set(m_prefKey, QFileInfo(folder).absoluteFilePath());
    });
    // open() returns at once; the choice arrives later through fileSelected.
    m_chooser->open();
}

void FolderPrefRow::reveal()
{
    Workspace::revealFiles({expandedPath(path())});
}

void FolderPrefRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showPath(); // the folder may have come or gone meanwhile
}

void FolderPrefRow::showPath()
{
    const QString stored = path();
    m_path->showPath(stored, !pathExists(stored));
}

} // namespace quil
