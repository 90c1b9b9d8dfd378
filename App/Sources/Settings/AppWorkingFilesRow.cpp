/*
 * Shows the size of a folder in a settings row and opens that folder on request. Each show starts
 * a measuring coroutine, which walks the folder in the background and comes back to store the
 * number and update the label. An empty stored path stands for the support folder, which is looked
 * up when needed.
 */
#include "Settings/AppWorkingFilesRow.h"

#include "Jobs/RetentionSweeps.h"
#include "Settings/ChapterCacheFlush.h"
#include "Settings/SettingsCaption.h"
#include "Common/AppPrefs.h"

#include <QuilPlatform/Async.h>
#include <QuilUIKit/CollapsibleDescription.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

AppWorkingFilesRow::AppWorkingFilesRow(QWidget *parent, const QString &folder)
    : QWidget(parent)
    , m_folder(folder)
    , m_sizeLabel(new QLabel(sizeText(std::nullopt), this))
    , m_reveal(new QPushButton(QStringLiteral("Reveal"), this))
{
    setObjectName(QStringLiteral("appWorkingFilesRow"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *line = new QHBoxLayout;
    line->addWidget(new QLabel(QStringLiteral("App working files"), this));
    m_sizeLabel->setObjectName(QStringLiteral("workingFilesSize"));
    m_sizeLabel->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(m_sizeLabel);
    line->addStretch();
    m_reveal->setObjectName(QStringLiteral("reveal"));
    // The this-> is needed: inside the constructor the plain name means the parameter, not the
    // method.
    connect(m_reveal, &QPushButton::clicked, this, [this] { revealInFinder(this->folder(), true); });
    line->addWidget(m_reveal);
    column->addLayout(line);
    column->addWidget(SettingsCaption::folded(description(), this));
}

QString AppWorkingFilesRow::description()
{
    return QStringLiteral("Recording: raw takes and their tickets. Trimmed: trimmed takes. Imports: settings-import backups. ")
        + QLatin1String(ChapterCacheFlush::kCacheFolderName)
        + QStringLiteral(": the built-in AVFoundation engine's intro/outro cache, made only when that engine runs. "
                         "lumeWard.sh keeps its own cache as hidden .intro-…/.outro-… files in Recording, beside the movies it composes. "
                         "QuilVideo creates and cleans all of these itself.");
}

// SI units count in thousands, with one decimal: 1,234,567 bytes read "1.2 MB" in an English
// locale. No value means not measured yet, which differs from a measured 0.
QString AppWorkingFilesRow::sizeText(std::optional<qint64> bytes)
{
    if (!bytes)
        return QStringLiteral("…");
    return QLocale().formattedDataSize(*bytes, 1, QLocale::DataSizeSIFormat);
}

QString AppWorkingFilesRow::folder() const
{
    // Asked here rather than when made: the default folder is created when missing.
    return m_folder.isEmpty() ? AppPrefs::appSupportFolder() : m_folder;
}

void AppWorkingFilesRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_measuring.start([this](CancelToken token) { return measure(token); });
}

QCoro::Task<> AppWorkingFilesRow::measure(CancelToken token)
{
    // The walk owns its own copy of the path: it may outlive the row.
    auto walk = [folder = m_folder] {
        // The same fallback as folder(), repeated so that the background thread needs nothing from
        // the row.
        return AppPrefs::allocatedSize(folder.isEmpty() ? AppPrefs::appSupportFolder() : folder);
    };
    // Named first: a temporary in a co_await expression dies too early.
    QCoro::Task<qint64> walking = runInBackground(std::move(walk));
    const qint64 bytes = co_await std::move(walking);
    // Must come before the members below are touched, since the row may have been destroyed during
    // the wait.
    if (token.isCancelled())
        co_return; // the row is gone or shown again
    m_size = bytes;
    m_sizeLabel->setText(sizeText(bytes));
}

} // namespace quil
