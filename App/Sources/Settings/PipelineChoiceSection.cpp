/*
 * Builds the form that picks the merge engine and output size, and runs chapter preprocessing as a
 * task that can outlive the form. A change of merge method comes back through SettingsBinding and
 * refreshes the active line. A click reaches preprocessChapters, which creates a PreprocessRun and
 * starts the preprocess coroutine in it. The outcome returns through the report callback, or
 * through the task's error callback. Both reach the section by a guarded pointer and then release
 * the run, which also lowers the shared count g_running.
 */
#include "Settings/PipelineChoiceSection.h"

#include "Settings/ChapterCacheFlush.h"
#include "Settings/SettingsCaption.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"
#include "Common/EncoderCheck.h"
#include "Common/EncoderMissingLine.h"
#include "Common/PipelineProvider.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/CollapsibleDescription.h>
#include <QuilVideoPipelineKit/AVFoundationPipeline.h>

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace quil {

namespace {

// Number of live PreprocessRun objects, changed only by their constructor and destructor. It is a
// plain int without a lock, so runs must be created and destroyed on one thread.
int g_running = 0;

// Holds one preprocessing until it ends, whatever becomes of the section that
// started it; parented to the application, gone once the flow has ended.
class PreprocessRun : public QObject {
public:
    // The application object must exist by now: it becomes the parent, which also deletes a run
    // still alive when the application object is destroyed.
    PreprocessRun()
        : QObject(QCoreApplication::instance())
    {
        ++g_running;
    }
    ~PreprocessRun() override { --g_running; }

    // Lives and ends with the run, so the run must not be deleted before the flow is over.
    AsyncTask task;
};

// A standard exception becomes a "Failed: …" outcome and takes the same way out as a success;
// anything else thrown leaves the coroutine for the task's error callback. `report` and `token`
// are copied into the coroutine, but `defaults` stays a reference and has to live until the end.
QCoro::Task<> preprocess(UserDefaults &defaults, std::function<void(const QString &)> report, CancelToken token)
{
    const QString master = AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), defaults);
    // Turns a chapter name into a file URL, or nothing when no path is found for it, so either
    // chapter may be missing. Capturing `master` by reference works because both live in the
    // coroutine's own frame.
    const auto chapter = [&master](const char *name) -> std::optional<QUrl> {
        if (const auto path = PipelineProvider::chapterURL(QString::fromLatin1(name), master))
            return QUrl::fromLocalFile(*path);
        return std::nullopt;
    };
    const AVFoundationPipeline engine(
        QUrl::fromLocalFile(QDir(AppPrefs::appSupportFolder()).filePath(QString::fromLatin1(ChapterCacheFlush::kCacheFolderName))));
    QElapsedTimer clock;
    clock.start();
    // Where the settings yield no size, the chapters are prepared at 1920×1080.
    const QSizeF size = AppPrefs::outputMovieSize(defaults).value_or(QSizeF(1920, 1080));
    QString outcome;
    try {
        QList<QUrl> ready = co_await engine.preconvertChapters(chapter(PipelineProvider::kLeadInName), chapter(PipelineProvider::kLeadOutName), size, 30, 28, token);
        // The clock counts milliseconds: 2400 becomes 2.4 seconds.
        outcome = PipelineChoiceSection::preprocessStatusText(int(ready.size()), double(clock.elapsed()) / 1000.0);
    } catch (const std::exception &error) {
        outcome = QStringLiteral("Failed: ") + QString::fromUtf8(error.what());
    }
    // Logged before reporting, so the outcome is on record even when the section no longer exists.
    Log::shared().info("pipeline", QStringLiteral("Chapter preprocessing: ") + outcome);
    report(outcome);
}

} // namespace

// Each pair holds the stored value first and the label shown for it second. The list is built once
// and returned by reference, so callers can keep that reference.
const QList<std::pair<QString, QString>> &PipelineChoiceSection::mergeMethods()
{
    static const QList<std::pair<QString, QString>> methods{
        {QStringLiteral("auto"), QStringLiteral("Automatic (script when available)")},
        {QStringLiteral("script"), QStringLiteral("ffmpeg script (lumeWard.sh)")},
        {QStringLiteral("avfoundation"), QStringLiteral("Apple AVFoundation")},
    };
    return methods;
}

const QList<std::pair<QString, QString>> &PipelineChoiceSection::outputSizes()
{
    // The first entry has an empty value, the same as the default of the setting bound in the
    // constructor, so an untouched setting selects "Same as recording".
    static const QList<std::pair<QString, QString>> sizes{
        {QString(), QStringLiteral("Same as recording (default)")},
        {QStringLiteral("3840x2160"), QStringLiteral("4K — 3840×2160")},
        {QStringLiteral("1920x1080"), QStringLiteral("1080p — 1920×1080")},
        {QStringLiteral("1280x720"), QStringLiteral("720p — 1280×720")},
        {QStringLiteral("960x540"), QStringLiteral("540p — 960×540")},
    };
    return sizes;
}

// One file and 2.4 seconds give "1 chapter ready (2.4 sec)"; zero or fewer files drop the time
// altogether. The decimal sign follows the user's locale, so it may be a comma.
QString PipelineChoiceSection::preprocessStatusText(int files, double seconds)
{
    if (files < 1)
        return QStringLiteral("No chapter files found.");
    return QStringLiteral("%1 chapter%2 ready (%3 sec)")
        .arg(files)
        .arg(files == 1 ? "" : "s")
        .arg(QLocale().toString(seconds, 'f', 1));
}

int PipelineChoiceSection::runningPreprocessings()
{
    return g_running;
}

// The widgets get this section as parent, so Qt deletes them with it and the raw pointers need no
// clean-up.
PipelineChoiceSection::PipelineChoiceSection(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_section(new SettingsSection(defaults, QStringLiteral("Processing Pipeline"), {}, this))
    , m_active(new QLabel(this))
    , m_preprocess(new QPushButton(QStringLiteral("Preprocess Chapters Now"), this))
    , m_busy(new QProgressBar(this))
    , m_status(new QLabel(this))
{
    setObjectName(QStringLiteral("pipelineChoiceSection"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(m_section);
    QFormLayout *form = m_section->form();

    auto *mode = new QComboBox(this);
    mode->setObjectName(CameraStationSettings::pipelineMode.key());
    SettingsBinding::bindPicker(mode, defaults, CameraStationSettings::pipelineMode, mergeMethods());
    form->addRow(QStringLiteral("Merge method"), mode);
    auto *size = new QComboBox(this);
    size->setObjectName(QStringLiteral("prefOutputMovieSize"));
    const SettingKey<QString> outputSize{"prefOutputMovieSize", QString(), &SettingRule::text};
    SettingsBinding::bindPicker(size, defaults, outputSize, outputSizes());
    form->addRow(QStringLiteral("Output resolution"), size);
    m_active->setObjectName(QStringLiteral("activePipeline"));
    m_active->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QStringLiteral("Active"), m_active);
    form->addRow(new EncoderMissingLine(EncoderCheck::shared(), this));

    auto *row = new QHBoxLayout;
    m_preprocess->setObjectName(QStringLiteral("preprocessChapters"));
    connect(m_preprocess, &QPushButton::clicked, this, &PipelineChoiceSection::preprocessChapters);
    row->addWidget(m_preprocess);
    m_busy->setObjectName(QStringLiteral("preprocessing"));
    // An equal minimum and maximum of zero makes Qt show a moving busy bar instead of a
    // percentage.
    m_busy->setRange(0, 0);
    m_busy->setFixedWidth(60);
    m_busy->setMaximumHeight(10);
    m_busy->setTextVisible(false);
    m_busy->hide();
    row->addWidget(m_busy);
    m_status->setObjectName(QStringLiteral("preprocessStatus"));
    SettingsCaption::style(m_status);
    m_status->setWordWrap(true);
    // The stretch of 1 gives the status text the width left over by the button and the bar.
    row->addWidget(m_status, 1);
    form->addRow(row);
    form->addRow(SettingsCaption::folded(QStringLiteral(
        "Same recording, two engines: switch here, process again, and compare the outputs — each run logs its engine "
        "and duration (category \"pipeline\" in View Log).")));

    showActive();
    // Passing `this` as the first argument ties the callback to the section. The encoder check is
    // requested before the label is refreshed, in the same order as in showEvent.
    SettingsBinding::onChange(this, defaults, CameraStationSettings::pipelineMode.key(), [this] {
        EncoderCheck::shared().check(QStringLiteral("merge method changed"));
        showActive();
    });
}

QString PipelineChoiceSection::activeText() const
{
    return m_active->text();
}

void PipelineChoiceSection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    EncoderCheck::shared().check(QStringLiteral("Settings"));
    showActive(); // what is installed may have changed meanwhile
}

// Asks PipelineProvider afresh on each call and keeps no copy of the choice, so the label is only
// as recent as the last call.
void PipelineChoiceSection::showActive()
{
    m_active->setText(PipelineProvider::select(m_defaults).descriptionText);
}

// The guard covers this section alone: a second section can start a run of its own, and
// runningPreprocessings then counts both.
void PipelineChoiceSection::preprocessChapters()
{
    if (m_preprocessing)
        return;
    setPreprocessing(true);
    auto *run = new PreprocessRun;
    // A QPointer turns null when its object is destroyed. The callbacks hold these instead of
    // `this`, as they may run after the section has gone.
    QPointer<PipelineChoiceSection> section(this);
    QPointer<PreprocessRun> holder(run);
    // The outcome goes to the section only while it is there.
    auto report = [section, holder](const QString &text) {
        if (section) {
            section->showPreprocessStatus(text);
            section->setPreprocessing(false);
        }
        // deleteLater waits for the event loop. The coroutine is still executing while it calls
        // report, and deleting the run here would destroy its task under it.
        if (holder)
            holder->deleteLater();
    };
    // The lambda captures the UserDefaults object itself through this reference, not the section's
    // member, so it stays valid after the section is destroyed.
    UserDefaults &defaults = m_defaults;
    run->task.start([&defaults, report](CancelToken token) { return preprocess(defaults, report, token); },
                    [section, holder](std::exception_ptr error) {
                        const QString text = QStringLiteral("Failed: ") + AsyncTask::describe(error);
                        if (section) {
                            section->showPreprocessStatus(text);
                            section->setPreprocessing(false);
                        }
                        if (holder)
                            holder->deleteLater();
                    });
}

// The flag, the button and the busy bar change together here, so a section that is running cannot
// be clicked again.
void PipelineChoiceSection::setPreprocessing(bool running)
{
    m_preprocessing = running;
    m_preprocess->setEnabled(!running);
    m_busy->setVisible(running);
}

// The text is stored before the signal, so a slot reads the new one. The callbacks clear the
// running flag only afterwards, so isPreprocessing() is still true inside that slot.
void PipelineChoiceSection::showPreprocessStatus(const QString &text)
{
    m_preprocessStatus = text;
    m_status->setText(text);
    Q_EMIT preprocessStatusChanged();
}

} // namespace quil
