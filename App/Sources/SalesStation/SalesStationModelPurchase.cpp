// The purchase: e-mail and trim steps, composition and delivery.
#include "SalesStation/SalesStationModel.h"

#include "Common/PipelineProvider.h"
#include "Common/AppPrefs.h"
#include "Common/EncoderCheck.h"
#include "Common/PlayButtonOverlay.h"
#include "Common/SalesStationSettings.h"
#include "Uploads/WorkingFolderSweep.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/QuilVideoNaming.h>
#include <QuilVideoCore/UploadInfo.h>
#include <QuilVideoCore/UploadPreparer.h>
#include <QuilVideoPipelineKit/RecordingPipeline.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

#include <cmath>

namespace quil {

namespace {

using S = SalesStationSettings;
// Both names end up in the closing status text of a sale, joined with " + " when the two channels
// were used: "upload + burn folder".
const QString kUploadChannel = QStringLiteral("upload");
const QString kBurnChannel = QStringLiteral("burn folder");

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

// The path depends on the file name alone: a.mp4 gives trimmed_a.mp4 whatever folder it came from.
// Two movies of the same name therefore share one path, and usableTrimmedCopy has to tell them
// apart.
QString trimmedCopyPath(const BrowseClip &clip)
{
    return QDir(AppPrefs::appSubfolder(QLatin1String(AppPrefs::kTrimmedFolderName)))
        .filePath(QStringLiteral("trimmed_") + fileName(clip.url));
}

// An absent path stays absent, so a sale without an intro or outro reaches the pipeline as such
// and not as an empty URL.
std::optional<QUrl> fileURL(const std::optional<QString> &path)
{
    if (!path)
        return std::nullopt;
    return QUrl::fromLocalFile(*path);
}

// Copies the composed movie into the burn folder: the USB copying station
// takes any file it sees, so the copy appears under its name only when whole
// (a hidden temporary renamed into place, replacing an older copy).
void copyForBurning(const QString &movie, const QString &folder)
{
    // The folder is named after the day, so the first sale of a day may find it missing; it has to
    // exist before the copy starts.
    FileSystem::createFolder(folder);
    FileSystem::copy(movie, QDir(folder).filePath(fileName(movie)), FileSystem::Overwrite::Replace);
}

// The hidden ".part" names under which a sale's delivery writes: named after
// the sold movie ("sold_" + its file name), by the upload package's copier
// and the burn copy, each perhaps through a temporary of its own.
bool isSaleTemporary(const QString &name)
{
    if (!FileSystem::isTemporaryName(name))
        return false;
    // Skips every leading dot, because a temporary made for another temporary may carry more than
    // one. ".sold_a.mp4.part" and "..sold_a.mp4.part" both leave "sold_" at the start, while
    // ".other.part" does not and is left in place.
    qsizetype start = 0;
    while (start < name.size() && name.at(start) == u'.')
        ++start;
    return QStringView(name).mid(start).startsWith(u"sold_");
}

// The delivery folders and their day folders.
QStringList deliveryFolders(const QStringList &roots)
{
    QStringList folders;
    for (const QString &root : roots) {
        folders << root;
        // Goes one level down and leaves out symbolic links, so the sweep is not led to folders
        // elsewhere.
        for (const QString &day : QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks))
            folders << QDir(root).filePath(day);
    }
    return folders;
}

} // namespace

QCoro::Task<> SalesStationModel::sweepInterruptedSales(CancelToken token)
{
    const QStringList roots{AppPrefs::folderURL(QLatin1String(AppPrefs::kForWebUploadFolderKey), *m_defaults),
                            AppPrefs::folderURL(QLatin1String(AppPrefs::kToBeBurnedFolderKey), *m_defaults)};
    // No sale of this station is under way now (one station per user): what
    // its deliveries left is a killed run's. Anything written from now on is
    // left alone.
    auto sweeping = [roots, began = m_clock->now()] {
        return WorkingFolderSweep::sweepLeftovers(deliveryFolders(roots), isSaleTemporary, began);
    };
    // The lambda holds its own copies of the roots and of the start time, read before the work
    // goes to the background, so it does not touch the model. A cancel during the wait silences
    // the log line but does not bring deleted files back.
    const WorkingFolderSweep::Outcome outcome = co_await runInBackground(std::move(sweeping));
    if (token.isCancelled())
        co_return;
    if (outcome.deleted > 0)
        Log::shared().info("sales", QStringLiteral("Removed %1 temporary file(s) of interrupted sales from the upload "
                                                   "and burn folders")
                                        .arg(outcome.deleted));
}

bool SalesStationModel::isValidEmail(const QString &address)
{
    static const QRegularExpression pattern(QStringLiteral("^[A-Z0-9a-z._%+-]+@[A-Za-z0-9.-]+\\.[A-Za-z]{2,}$"));
    // The whole text must match: "$" would also match before a final line break.
    const QRegularExpressionMatch match = pattern.match(address);
    return match.hasMatch() && match.capturedLength() == address.size();
}

PipelineRequest SalesStationModel::purchaseRequest(const QString &input, const QString &output,
                                                   std::optional<QString> intro, std::optional<QString> outro,
                                                   double kioskRecordingTimeLimit, std::optional<QSizeF> outputSize)
{
    // The thumbnail is taken from the middle of the recording time limit: a limit of 20 gives 10.
    // With a limit of zero or less there is no middle to take, and the pipeline gets no timestamp.
    std::optional<double> thumbnailTimestamp;
    if (kioskRecordingTimeLimit > 0)
        thumbnailTimestamp = kioskRecordingTimeLimit / 2;
    return PipelineRequest(QUrl::fromLocalFile(input), QUrl::fromLocalFile(output), thumbnailTimestamp, fileURL(intro),
                           fileURL(outro), outputSize, 30, 28, QStringLiteral("superfast"), std::nullopt, false, 0,
                           0.4);
}

// Rounds to one decimal, so 12340 ms reads "12.3 sec". A negative span is shown as "0.0 sec".
QString SalesStationModel::elapsedText(std::chrono::nanoseconds elapsed)
{
    const double seconds = std::chrono::duration<double>(elapsed).count();
    return QString::number(std::max(seconds, 0.0), 'f', 1) + QStringLiteral(" sec");
}

// Uses the clock's time as it is, without the working-day cutoff that the upload folder applies.
// Shortly after midnight the two folders of one sale can therefore carry different days.
QString SalesStationModel::todayFolderURL(const QString &key) const
{
    const QString day = QuilVideoNaming::dayFolderName(m_clock->now(), AppPrefs::dailyDateFormat(*m_defaults), 0);
    return QDir(AppPrefs::folderURL(key, *m_defaults)).filePath(day);
}

// Returns true when the caller must stop, and has then already logged the request and set the busy
// status. Each step of a purchase asks again, because another purchase may have started while a
// sheet was open. When nothing is processing it has no side effects.
bool SalesStationModel::refusedWhileProcessing(const QString &request)
{
    if (!m_isProcessing)
        return false;
    Log::shared().info("sales", QStringLiteral("Purchase request refused (") + request +
                                    QStringLiteral("): another purchase is still processing"));
    setStatusText(kBusyStatus);
    return true;
}

// Tells where the trimmed copy of the waiting clip belongs, without checking that the file exists.
// Once startPurchase has emptied m_purchaseClip there is no answer.
std::optional<QString> SalesStationModel::trimmedCopyURL() const
{
    if (!m_purchaseClip)
        return std::nullopt;
    return trimmedCopyPath(*m_purchaseClip);
}

// A copy counts when the file exists and trimFinished has recorded it for this very clip. A file
// on disk without a record yields an empty id from the map, which does not match the clip's id, so
// it is not sold by mistake.
std::optional<QString> SalesStationModel::usableTrimmedCopy(const BrowseClip &clip) const
{
    const QString path = trimmedCopyPath(clip);
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    // A copy of another movie of the same name (another day, another folder) is not this one.
    if (m_trimmedFrom.value(path) != clip.id)
        return std::nullopt;
    return path;
}

// --- Start of a purchase ---

void SalesStationModel::purchaseSelectedClip()
{
    if (refusedWhileProcessing(QStringLiteral("purchase")))
        return;
    // The file is looked up on disk again, since it may have been moved or deleted after the clip
    // was listed.
    if (!m_selectedClip || !QFileInfo(m_selectedClip->url).isFile()) {
        setStatusText(kNoSelectedMovieStatus);
        return;
    }
    // From here on the purchase works on this clip, whatever is selected later.
    m_purchaseClip = m_selectedClip;
    m_loadTask.cancel();
    m_player->pause();
    // With the prompt on, the purchase pauses here and finishEmailEntry carries it on. The fields
    // are emptied before the sheet opens, so one customer does not see the address of the one
    // before.
    if (S::promptForEmail.read(*m_defaults)) {
        setEmailText(QString());
        setEmailConfirmText(QString());
        setEmailErrorMessage(std::nullopt);
        setShowEmailSheet(true);
        return;
    }
    beginPurchase({});
}

// Declining to save an address does not cancel the sale: it goes on with an empty list. A rejected
// address leaves the sheet open with a message, and the purchase keeps waiting.
void SalesStationModel::finishEmailEntry(bool save)
{
    if (!save) {
        setShowEmailSheet(false);
        beginPurchase({});
        return;
    }
    const QString address = m_emailText.trimmed();
    if (!isValidEmail(address)) {
        setEmailErrorMessage(kInvalidEmail);
        return;
    }
    if (S::mustConfirmEmail.read(*m_defaults) && m_emailConfirmText.trimmed().compare(address, Qt::CaseInsensitive) != 0) {
        setEmailErrorMessage(kEmailMismatch);
        return;
    }
    setShowEmailSheet(false);
    beginPurchase({address});
}

void SalesStationModel::beginPurchase(const QStringList &emails)
{
    if (refusedWhileProcessing(QStringLiteral("e-mail step")))
        return;
    if (!m_purchaseClip)
        return;
    const BrowseClip clip = *m_purchaseClip;
    // The trim step is offered only if no usable copy exists, so a clip trimmed earlier goes
    // straight to composition. The addresses are parked before the trim URL is set, and
    // trimFinished or trimCancelled picks them up from m_pendingEmails.
    if (S::allowMovieToBeEdited.read(*m_defaults) && !usableTrimmedCopy(clip)) {
        setPendingEmails(emails);
        setPendingTrimURL(clip.url);
        return;
    }
    startPurchase(clip, std::nullopt, emails);
}

void SalesStationModel::trimFinished(const QString &url)
{
    // Cleared before the checks below, so the trim step is over even when the purchase itself is
    // refused.
    setPendingTrimURL(std::nullopt);
    if (refusedWhileProcessing(QStringLiteral("trim")))
        return;
    if (!m_purchaseClip)
        return;
    // Records which clip the copy was made from. The key is an absolute path and must equal what
    // trimmedCopyPath builds, or usableTrimmedCopy will not find the copy at the next sale.
    m_trimmedFrom.insert(QFileInfo(url).absoluteFilePath(), m_purchaseClip->id);
    startPurchase(*m_purchaseClip, url, m_pendingEmails);
}

// Giving up the trim does not give up the sale: it goes on without a source, and composeAndDeliver
// chooses the input.
void SalesStationModel::trimCancelled()
{
    setPendingTrimURL(std::nullopt);
    if (refusedWhileProcessing(QStringLiteral("trim cancelled")))
        return;
    if (!m_purchaseClip)
        return;
    startPurchase(*m_purchaseClip, std::nullopt, m_pendingEmails);
}

void SalesStationModel::startPurchase(const BrowseClip &clip, std::optional<QString> source, QStringList emails)
{
    m_purchaseClip.reset();
    // The purchase marks itself processing before its first await, so a
    // request right behind this one is refused.
    startFlow([this, clip, source, emails](CancelToken token) {
        return composeAndDeliver(clip, source, emails, std::move(token));
    });
}

// --- Composition and delivery ---

QCoro::Task<> SalesStationModel::purchase(BrowseClip clip, std::optional<QString> source, QStringList emails)
{
    // Runs the same steps for a caller that awaits the sale itself, with a fresh token and without
    // going through startFlow.
    return composeAndDeliver(std::move(clip), std::move(source), std::move(emails), CancelToken());
}

// Composes the movie first, then works through thumbnail, upload and burn copy in turn; an
// exception skips the steps after it but does not undo those before. The failed and the finished
// path both go through endPurchase, which lifts the processing flag. The arguments are taken by
// value because the coroutine can outlive the caller's own.
QCoro::Task<> SalesStationModel::composeAndDeliver(BrowseClip clip, std::optional<QString> source, QStringList emails,
                                                   CancelToken token)
{
    if (refusedWhileProcessing(QStringLiteral("purchase of ") + fileName(clip.url)))
        co_return;
    // The model may be destroyed during any wait below, so self is tested after each one before a
    // member is used.
    const QPointer<SalesStationModel> self(this);
    setIsProcessing(true);
    setStatusText(kProcessingStatus);

    // A source handed in wins, then a recorded trimmed copy, then the clip's own file.
    QString input = clip.url;
    if (source)
        input = *source;
    else if (const auto trimmed = usableTrimmedCopy(clip))
        input = *trimmed;
    const PipelineProvider::Selection selection = PipelineProvider::select(*m_defaults);
    m_encoderCheck->check(QStringLiteral("purchase"));
    const QString masters = AppPrefs::folderURL(QLatin1String(AppPrefs::kMasterDvdFolderKey), *m_defaults);
    const std::optional<QString> intro = PipelineProvider::chapterURL(QLatin1String(PipelineProvider::kLeadInName), masters);
    const std::optional<QString> outro = PipelineProvider::chapterURL(QLatin1String(PipelineProvider::kLeadOutName), masters);
    const double timeLimit = CameraStationSettings::recordingTimeLimit.read(*m_defaults);
    // Named after the clip and not the input, so a.mp4 sold from trimmed_a.mp4 still becomes
    // sold_a.mp4. isSaleTemporary looks for the same "sold_" prefix: change both together, or
    // leftovers of killed runs are no longer recognised.
    const QString output = QDir(AppPrefs::appSubfolder(QLatin1String(AppPrefs::kRecordingFolderName)))
                               .filePath(QStringLiteral("sold_") + fileName(clip.url));
    // Steady time, so setting the system clock during a composition does not distort the logged
    // duration.
    const Clock::SteadyTime began = m_clock->steadyNow();
    const PipelineRequest request =
        purchaseRequest(input, output, intro, outro, timeLimit, AppPrefs::outputMovieSize(*m_defaults));

    std::optional<PipelineResult> result;
    QString failure;
    try {
        result = co_await selection.pipeline->process(request, token);
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    if (!self)
        co_return;
    if (!result) {
        Log::shared().error("pipeline", QStringLiteral("[") + selection.descriptionText + QStringLiteral("] composing ") +
                                            fileName(input) + QStringLiteral(" failed: ") + failure);
        setStatusText(QStringLiteral("Purchase processing failed: ") + failure);
        endPurchase();
        co_return;
    }
    Log::shared().info("pipeline", QStringLiteral("[") + selection.descriptionText + QStringLiteral("] composed ") +
                                       fileName(input) + QStringLiteral(" in ") +
                                       elapsedText(m_clock->steadyNow() - began));

    const QString composed = result->outputURL.toLocalFile();
    const std::optional<QString> thumbnail =
        result->thumbnailURL ? std::optional<QString>(result->thumbnailURL->toLocalFile()) : std::nullopt;

    // Both channels are read after the composition, so a setting changed while the movie was being
    // made already counts for this sale.
    const bool upload = S::enablePrepareForUpload.read(*m_defaults);
    const bool burn = S::burnUSBFlash.read(*m_defaults);
    // The cutoff moves the time back before the day is taken: with a cutoff of 120 minutes, a sale
    // at 01:30 counts as 23:30 and lands in the previous day's folder.
    const QString uploadFolder =
        QDir(AppPrefs::folderURL(QLatin1String(AppPrefs::kForWebUploadFolderKey), *m_defaults))
            .filePath(workingDayFolderName(m_clock->now(), AppPrefs::dailyDateFormat(*m_defaults),
                                           AppPrefs::workingDayCutoffMinutes(*m_defaults)));
    const QString burnFolder = todayFolderURL(QLatin1String(AppPrefs::kToBeBurnedFolderKey));
    UploadInfo info;
    // The first address alone goes into the upload information; without one the field keeps its
    // default.
    if (!emails.isEmpty() && !emails.first().isEmpty())
        info.email = emails.first();

    // A channel is added after its step has completed, so the list names what was really
    // delivered.
    QStringList channels;
    try {
        if (thumbnail) {
            // A failed overlay leaves the plain thumbnail, which still sells.
            auto overlay = [path = *thumbnail, picture = PlayButtonOverlay::pictureURL()] {
                PlayButtonOverlay::overlayPlayButton(path, picture);
            };
            // Awaited before the upload is prepared, because that step takes the same thumbnail
            // file and should find the button already drawn on it.
            co_await runInBackground(std::move(overlay));
            if (!self)
                co_return;
        }
        if (upload) {
            auto prepare = [composed, thumbnail, uploadFolder, info] {
                return UploadPreparer::prepare(composed, thumbnail, uploadFolder, info);
            };
            const QString placed = co_await runInBackground(std::move(prepare));
            if (!self)
                co_return;
            // The upload alone sets this; a sale that goes just to the burn folder leaves the
            // earlier value.
            setLastDeliveredURL(placed);
            channels << kUploadChannel;
        }
        if (burn) {
            auto copy = [composed, burnFolder] { copyForBurning(composed, burnFolder); };
            co_await runInBackground(std::move(copy));
            if (!self)
                co_return;
            channels << kBurnChannel;
        }
    } catch (const std::exception &error) {
        failure = QString::fromUtf8(error.what());
    }
    // An exception from an await above jumps past the test that follows it, so the model is tested
    // once more here.
    if (!self)
        co_return;
    // A failure takes precedence over the channels: if the upload went through and the burn copy
    // threw, the text reports the failure, though the upload stays in its folder.
    if (!failure.isEmpty())
        setStatusText(QStringLiteral("Purchase processing failed: ") + failure);
    else if (channels.isEmpty())
        setStatusText(QStringLiteral("Processed (no delivery channels enabled): ") + fileName(composed));
    else
        setStatusText(QStringLiteral("Purchased ✓ ") + fileName(clip.url) + QStringLiteral(" → ") +
                      channels.join(QStringLiteral(" + ")));
    endPurchase();
}

void SalesStationModel::endPurchase()
{
    setIsProcessing(false);
    // The removal waits for the end of the sale because the composition may be reading its input
    // from the trimmed folder.
    if (m_removeTrimmedAfterPurchase)
        removeTrimmedFolder();
}

} // namespace quil
