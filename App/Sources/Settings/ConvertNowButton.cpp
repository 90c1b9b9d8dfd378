#include "Settings/ConvertNowButton.h"

#include "Settings/ChapterCacheFlush.h"
#include "Settings/SettingsCaption.h"
#include "Common/AppPrefs.h"

#include <QuilLog/Log.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quil {

ConvertNowButton::ConvertNowButton(UserDefaults &defaults, JobsProcessing jobsProcessing, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_jobsProcessing(std::move(jobsProcessing))
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("convertNowButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    auto *button = new QPushButton(QStringLiteral("Flush intro/outro cache (both engines)"), this);
    button->setObjectName(QStringLiteral("flushChapterCaches"));
    connect(button, &QPushButton::clicked, this, &ConvertNowButton::flushChapterCaches);
    row->addWidget(button);
    m_message->setObjectName(QStringLiteral("flushMessage"));
    m_message->setWordWrap(true);
    SettingsCaption::style(m_message);
    row->addWidget(m_message, 1);
}

QString ConvertNowButton::message() const
{
    return m_message->text();
}

void ConvertNowButton::flushChapterCaches()
{
    if (m_jobsProcessing && m_jobsProcessing()) {
        Log::shared().info("pipeline", QStringLiteral("Intro/outro cache flush refused: a movie is being processed"));
        m_message->setText(QStringLiteral("Nothing was flushed — a movie is being processed; try again once it is done."));
        return;
    }
    const QString master = AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), m_defaults);
    const QString cache = QDir(AppPrefs::appSupportFolder()).filePath(QString::fromLatin1(ChapterCacheFlush::kCacheFolderName));
    const ChapterCacheFlush flush = ChapterCacheFlush::run(master, cache);
    Log::shared().info("pipeline", QStringLiteral("Flushed intro/outro caches: %1 file(s) (script: %2; AVFoundation: %3)%4")
                                       .arg(flush.removed)
                                       .arg(master, QString::fromLatin1(ChapterCacheFlush::kCacheFolderName),
                                            flush.failed ? QStringLiteral(", %1 could not be removed").arg(flush.failed)
                                                         : QString()));
    m_message->setText(flush.message());
}

} // namespace quil
