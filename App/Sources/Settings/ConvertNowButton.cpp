/*
 * Runs one flush at a time and shows how it ended. A click passes three checks on the main thread,
 * then the folders are handed to a coroutine that waits for the worker removing the files. Success
 * and failure both end in `showOutcome`, which enables the button again; a refusal only sets the
 * message.
 */
#include "Settings/ConvertNowButton.h"

#include "Settings/PipelineChoiceSection.h"
#include "Settings/SettingsCaption.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace quil {

ConvertNowButton::ConvertNowButton(UserDefaults &defaults, JobsProcessing jobsProcessing, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_jobsProcessing(std::move(jobsProcessing))
    , m_button(new QPushButton(QStringLiteral("Flush intro/outro cache (both engines)"), this))
    , m_message(new QLabel(this))
{
    setObjectName(QStringLiteral("convertNowButton"));
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    m_button->setObjectName(QStringLiteral("flushChapterCaches"));
    connect(m_button, &QPushButton::clicked, this, &ConvertNowButton::flushChapterCaches);
    row->addWidget(m_button);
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
    // This method is public, so a disabled button alone would not keep a second flush from
    // starting.
    if (m_flush.isRunning())
        return;
    // An empty function counts as no movie in progress.
    if (m_jobsProcessing && m_jobsProcessing()) {
        refuse(QStringLiteral("a movie is being processed"), QStringLiteral("once it is done"));
        return;
    }
    // The conform writes its copies into the cache folder while it runs.
    if (PipelineChoiceSection::runningPreprocessings() > 0) {
        refuse(QStringLiteral("chapters are being preprocessed"), QStringLiteral("once they are ready"));
        return;
    }
    // Disabled only after the checks, so a refused flush leaves the button ready for another try.
    m_button->setEnabled(false);
    // Read here and copied into the task, so the worker uses neither `m_defaults` nor this widget.
    const ChapterCacheFlush::Folders folders = ChapterCacheFlush::folders(m_defaults);
    m_flush.start([this, folders](CancelToken token) { return flush(folders, token); },
                  [this](std::exception_ptr error) {
                      showOutcome(QStringLiteral("Nothing was flushed: ") + AsyncTask::describe(error));
                  });
}

QCoro::Task<> ConvertNowButton::flush(ChapterCacheFlush::Folders folders, CancelToken token)
{
    // The worker gets no token: cancelling stops the report to the button, not a removal under
    // way.
    QCoro::Task<ChapterCacheFlush> running = runInBackground([folders] { return ChapterCacheFlush::run(folders); });
    const ChapterCacheFlush done = co_await std::move(running);
    // Logged even when the button went meanwhile: the files are gone all the same.
    Log::shared().info("pipeline", QStringLiteral("Flushed intro/outro caches: %1 file(s) (script: %2; AVFoundation: %3)%4")
                                       .arg(done.removed)
                                       .arg(folders.working, QString::fromLatin1(ChapterCacheFlush::kCacheFolderName),
                                            done.failed ? QStringLiteral(", %1 could not be removed").arg(done.failed)
                                                        : QString()));
    // After cancellation the widget may be gone, so no member may be touched past this point; the
    // lines above use only locals and parameters.
    if (token.isCancelled())
        co_return;
    showOutcome(done.message());
}

// `why` goes to the log and the message, `when` to the message alone; both are fragments of one
// sentence.
void ConvertNowButton::refuse(const QString &why, const QString &when)
{
    Log::shared().info("pipeline", QStringLiteral("Intro/outro cache flush refused: ") + why);
    m_message->setText(QStringLiteral("Nothing was flushed — ") + why + QStringLiteral("; try again ") + when + u'.');
}

void ConvertNowButton::showOutcome(const QString &text)
{
    m_button->setEnabled(true);
    m_message->setText(text);
}

} // namespace quil
