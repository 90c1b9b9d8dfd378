/*
 * Carries a take from the start request to the job queue. A start passes the customer check, a
 * count of the customer's movies with a possible question, and a countdown; then beginRecording()
 * registers a job and starts the engine. A stop may add a tail first. The engine's callback ends
 * the take, which is queued, kept after an error if readable, or thrown away when cancelled.
 * m_take links these steps: a turn number read before a wait shows afterwards whether the start
 * was cancelled meanwhile.
 */
#include "CameraStation/CameraStationModel.h"

#include "Common/PipelineProvider.h"
#include "Common/QuilPrintToFileSets.h"
#include "Jobs/RecordingJobs.h"
#include "Common/AppPrefs.h"
#include "Common/CameraStatus.h"
#include "Common/EncoderCheck.h"
#include "Uploads/UploadCopyDestination.h"
#include "Common/CameraStationSettings.h"

#include <QuilCaptureKit/CaptureError.h>
#include <QuilLog/Log.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/DailyFolderManager.h>
#include <QuilVideoCore/QuilVideoNaming.h>
#include <QuilVideoPipelineKit/ScriptPipeline.h>

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <utility>

namespace quil {

namespace {

const QString kStartStopReason = QStringLiteral("Start/Stop (button, space bar or status panel)");

// The whole seconds shown for a wait, truncated.
QString wholeSeconds(double seconds)
{
    return QString::number(qint64(std::trunc(seconds)));
}

// A wait as the clock takes it. Waits longer than a day are cut to a day: the
// nanosecond count of a far larger stored number would overflow.
std::chrono::nanoseconds clockWait(double seconds)
{
    // A stored 100000 waits 86400 s, while 2.5 passes through as 2,500,000,000 ns. Only the upper
    // end is bounded here; the callers sleep only for values above 0.
    constexpr double kLongestWait = 24 * 3600;
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::duration<double>(std::min(seconds, kLongestWait)));
}

QString customerOrNoID(const std::optional<QString> &customerID)
{
    return customerID ? *customerID : QStringLiteral("no ID");
}

// `name` in `folder`, or the first of name_2, name_3, … whose take and ticket
// are both free: the engine clears the place it records into, so two takes
// begun within one second must never share a working file.
QString freeWorkingFile(const QString &folder, const QString &name)
{
    // completeBaseName() drops just the last suffix, so the second candidate for "take.1.mov" is
    // "take.1_2.mov".
    const QFileInfo info(name);
    for (int n = 1;; ++n) {
        const QString candidate = n == 1 ? name
                                         : info.completeBaseName() + QLatin1Char('_') + QString::number(n) +
                                               QLatin1Char('.') + info.suffix();
        const QString path = folder + QLatin1Char('/') + candidate;
        // The ticket's name is the movie's full name plus the ticket extension. A ticket whose
        // movie is gone still blocks the name.
        if (!QFileInfo::exists(path) && !QFileInfo::exists(path + QLatin1Char('.') + RecordingJob::ticketExtension))
            return path;
    }
}

} // namespace

// --- Start/Stop and the start checks ---

QString CameraStationModel::missingCustomerMessage(const UserDefaults &defaults)
{
    const bool scanning = CameraStationSettings::allowBarcodeScan.read(defaults);
    if (scanning)
        return QStringLiteral("There is no valid Customer ID. Scan an ID first.");
    // Neither the scanner nor the ID prompt is on (as on a first run): "scan"
    // would send the operator looking for a scanner the station ignores.
    if (!CameraStationSettings::promptForIDBeforeRecording.read(defaults))
        return QStringLiteral("There is no valid Customer ID. Send one from QUIL, or turn on \"Allow barcode scan\" or "
                              "\"Prompt for ID before recording\" in Settings (Pref) to give one here.");
    return QStringLiteral("There is no valid Customer ID. Press Start to enter one first.");
}

// One control for both directions. When idle it either starts directly or opens the entry sheet,
// and then submitEntry() makes the start request once the entry is valid.
void CameraStationModel::toggleRecording()
{
    if (capture().isRecording()) {
        requestStop(kStartStopReason);
        return;
    }
    if (!CameraStationSettings::promptForIDBeforeRecording.read(defaults())) {
        requestStart();
        return;
    }
    // The text and error of an earlier entry are cleared before the sheet shows, so the last
    // customer's ID cannot be submitted again by accident.
    setEntryText(QString());
    setEntryErrorMessage(std::nullopt);
    setShowEntrySheet(true);
}

// Without a customer a start is refused only while the QUIL interface is on. With it off, the
// start goes on and the take is recorded with no ID.
void CameraStationModel::requestStart()
{
    if (AppPrefs::interfaceWithQuil(defaults()) && !session().hasCustomer()) {
        Log::shared().info("camera", QStringLiteral("Record refused: no customer ID (QUIL interface on)"));
        setConfirmation(makeConfirmation(QStringLiteral("CANNOT Start Recording"), missingCustomerMessage(defaults()),
                                         QStringLiteral("OK"), {}));
        return;
    }
    // m_take hears of the request before the flow runs, so a cancel or an early stop that comes
    // during the movie count finds a start under way.
    m_take.startRequested();
    startFlow([this](CancelToken token) { return checkedStart(std::move(token)); });
}

// Adds the customer's movies in the working day's folder to the jobs still pending and asks before
// recording another. With no customer, or a sum of 0, the countdown starts without a question.
QCoro::Task<> CameraStationModel::checkedStart(CancelToken token)
{
    if (!session().hasCustomer()) {
        startCountdown();
        co_return;
    }
    // Read before the wait, because two different things can end the start during it: the token is
    // cancelled when the model ends, the turn goes out of date when the operator cancels. The
    // token is checked first, since m_take belongs to the model.
    const quint64 turn = m_take.turn();
    const QString customer = session().customerCode();
    const QString dateFormat = AppPrefs::dailyDateFormat(defaults());
    // Stays 0 when the count fails; the pending jobs alone then decide whether the question is
    // asked.
    int total = 0;
    try {
        // The working day runs from cutoff to cutoff. With a cutoff of 240 minutes, 02:30 on
        // Tuesday becomes 22:30 on Monday, so Monday's folder is counted. dayFolderForTake()
        // shifts the time in the same way.
        const QDateTime workingDay = clock().now().addSecs(-qint64(AppPrefs::workingDayCutoffMinutes(defaults())) * 60);
        const QString day = QuilVideoNaming::dayFolderName(workingDay, dateFormat, 0);
        DailyFolderManager folders(AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), defaults()),
                                   dateFormat);
        total = co_await folders.movieCount(customer, day);
    } catch (const std::exception &error) {
        // The question is a courtesy; a folder that cannot be named or read
        // must not keep the customer from being filmed.
        if (token.isCancelled())
            co_return;
        Log::shared().error("camera", QStringLiteral("Could not count the movies of [") + customer +
                                          QStringLiteral("]: ") + QString::fromUtf8(error.what()));
    }
    if (token.isCancelled())
        co_return;
    if (!m_take.isCurrent(turn)) {
        Log::shared().info("camera", QStringLiteral("Start for [") + customer +
                                         QStringLiteral("] cancelled before the take began — no take"));
        co_return;
    }
    // Takes still in the job queue count as well: one movie in the folder and two pending jobs
    // make 3.
    total += int(jobs().snapshot().pendingJobs(customer).size());
    if (total == 0) {
        startCountdown();
        co_return;
    }
    Log::shared().info("camera", QLatin1Char('[') + customer + QStringLiteral("] already has ") + QString::number(total) +
                                     QStringLiteral(" movie(s) — asking before recording"));
    // The answer may come long after the question, so the turn is compared once more. m_take is
    // told of the answer first, whether or not the start still holds. The model comes in as an
    // argument, so the stored question keeps no pointer to it.
    const auto startCounting = [turn](CameraStationModel &model) {
        model.m_take.startQuestionAnswered();
        if (!model.m_take.isCurrent(turn)) {
            Log::shared().info("camera", QStringLiteral("Start confirmed after a cancel — no take"));
            return;
        }
        model.startCountdown();
    };
    Confirmation question;
    // The setting changes only the wording of the question here; both versions go on through
    // startCounting. The overwriting itself is asked for by the flag that makeJob() puts into the
    // job.
    if (CameraStationSettings::alwaysOverwriteIfExists.read(defaults())) {
        question = makeConfirmation(QStringLiteral("WARNING! A video already exists for [") + customer + QLatin1Char(']'),
                                    QStringLiteral("Are you sure you want to overwrite it?"),
                                    QStringLiteral("YES — Record Over"), startCounting);
    } else {
        question = makeConfirmation(QStringLiteral("Customer [") + customer + QStringLiteral("] already has ") +
                                        QString::number(total) +
                                        (total == 1 ? QStringLiteral(" movie") : QStringLiteral(" movies")),
                                    QStringLiteral("Record ANOTHER movie for this customer?"),
                                    QStringLiteral("YES — Record Another Movie"), startCounting);
    }
    // The id is registered before the question is shown, so m_take already knows the question by
    // the time it can be answered.
    m_take.startQuestionAsked(question.id);
    setConfirmation(question);
}

void CameraStationModel::startCountdown()
{
    if (capture().isRecording()) {
        // A start that comes during a take (a second Start, the companion's
        // auto-start) would only be refused at its begin; it must not hide
        // the running take's status meanwhile.
        Log::shared().info("camera", QStringLiteral("Start ignored: a take is recording"));
        return;
    }
    // A delay of 0 still goes through countdown(), which skips the sleep but keeps its checks.
    // m_take and the status hear of a countdown only when there is a wait. The text is truncated,
    // so 2.5 shows as "2s" although the wait lasts 2.5 s.
    const double delay = CameraStationSettings::delayRecordingSeconds.read(defaults());
    if (delay > 0) {
        m_take.countdownStarted();
        setStatusText(QStringLiteral("Recording starts in ") + wholeSeconds(delay) + QStringLiteral("s…"));
        Log::shared().info("camera", QStringLiteral("Recording starts in ") + wholeSeconds(delay) + QStringLiteral(" s"));
    }
    startFlow([this, delay](CancelToken token) { return countdown(delay, std::move(token)); });
}

QCoro::Task<> CameraStationModel::countdown(double seconds, CancelToken token)
{
    const quint64 turn = m_take.turn();
    if (seconds > 0) {
        try {
            co_await clock().sleep(clockWait(seconds), token);
        } catch (const CancellationError &) {
            // Only the model's end cancels the countdown.
        }
    }
    // A cancelled sleep arrives here too, because the handler above falls through. The token must
    // be read before m_take, which ends with the model.
    if (token.isCancelled())
        co_return;
    // Called before the check of m_isStopped, so that m_take learns of the countdown's end even
    // when the station has stopped. It returns false when the turn was cancelled.
    const bool cancelled = !m_take.countdownEnded(turn);
    if (m_isStopped) {
        Log::shared().info("camera", QStringLiteral("Countdown ended after the station stopped — no take"));
        co_return;
    }
    if (cancelled)
        co_return;
    beginRecording();
}

// --- The take ---

void CameraStationModel::beginRecording()
{
    if (capture().isRecording()) {
        // Refused before anything changes: the running take keeps its job,
        // its status and the bus's picture of it.
        Log::shared().info("camera", QStringLiteral("Second start refused: a take is already recording"));
        return;
    }
    // A missing customer is passed on as nullopt, not as an empty code; the log and the status
    // then show "no ID".
    const std::optional<QString> customerID =
        session().hasCustomer() ? std::optional<QString>(session().customerCode()) : std::nullopt;
    QString file;
    // Nothing has been registered or announced yet, so a failure here needs no undoing beyond the
    // message.
    try {
        file = freeWorkingFile(recordingFolder(),
                               QuilVideoNaming::fallbackMovieName(clock().now(), QuilVideoNaming::movieExtension));
    } catch (const PlatformError &error) {
        setStatusText(QStringLiteral("Cannot record: ") + error.description());
        Log::shared().error("camera", QStringLiteral("Cannot record: ") + error.description());
        return;
    }
    const RecordingJob job = makeJob(customerID, QUrl::fromLocalFile(file));
    // stopRecording() fills in a reason only when none is set, so one left over from before would
    // be logged as the reason for this take's end.
    setStopReason(std::nullopt);
    // The job is registered before the engine starts, so the end callback has a known job to
    // finish. If the start throws, the handler below takes the job out again.
    jobs().beginRecording(job);

    // The engine may finish the file after the station has closed. The callback therefore holds a
    // QPointer and its own set of services, with which takeEndedAfterStationWent() can still end
    // the job without the model.
    QPointer<CameraStationModel> self(this);
    TakeEndServices services{&jobs(), &notifications(), &defaults(), &cameraStatus()};
    try {
        capture().startRecording(file, [self, job, services](const QString &path, const std::optional<PlatformError> &error) {
            if (self)
                self->recordingEnded(path, error, job);
            else
                takeEndedAfterStationWent(services, path, error, job);
        });
    } catch (const CaptureError &error) {
        jobs().discardRecording(job);
        setStatusText(QStringLiteral("Cannot record: ") + error.text());
        Log::shared().error("camera", QStringLiteral("Cannot record: ") + error.text());
        return;
    }
    // Gives the reason of a stop that came while the start was still under way. It is acted on
    // only at the end of this method: the begin is announced before the stop, and "RECORDING" does
    // not overwrite the "Finishing" status.
    const std::optional<QString> stopWhenBegun = m_take.recordingBegan();
    setRecordingStartedAt(clock().now());
    Log::shared().info("camera", QStringLiteral("Recording started [") + customerOrNoID(customerID) +
                                     QStringLiteral("] → ") + QFileInfo(file).fileName());
    setStatusText(QStringLiteral("RECORDING — ") + customerOrNoID(customerID));
    StationBus::post(notifications(), defaults(), QStringLiteral("statusIsRecording"));
    StationBus::postNotice(notifications(), defaults(), QStringLiteral("NotificationQuilVideoRecordingDidBegin"));
    cameraStatus().setRecording(true);
    if (stopWhenBegun)
        requestStop(*stopWhenBegun);
}

// Copies the settings of this moment into the job, so changing them during the take does not alter
// its setup. The script path, output size, thumbnail time and upload target are filled in only
// when there is a value for them.
RecordingJob CameraStationModel::makeJob(const std::optional<QString> &customerID, const QUrl &workingFile)
{
    // One clock reading serves the recording time, the day folder and the upload destination, so a
    // take begun right at the cutoff cannot end up with two different days.
    const QDateTime recordedAt = clock().now();
    const PipelineProvider::Selection selection = PipelineProvider::select(defaults());
    EncoderCheck::shared().check(QStringLiteral("recording"));
    const QString contentFolder = AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kMasterDvdFolderKey), defaults());

    RecordingJob::Setup setup;
    setup.id = QUuid::createUuid();
    setup.customerID = customerID;
    setup.recordedAt = recordedAt;
    setup.mastersRootPath = AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), defaults());
    setup.dayFolderName = dayFolderForTake(customerID, recordedAt);
    setup.rawURL = workingFile;
    // Other kinds of pipeline make the cast return null, and the script path then keeps its
    // default.
    if (const auto *script = dynamic_cast<const ScriptPipeline *>(selection.pipeline.get()))
        setup.scriptPath = script->scriptURL.toLocalFile();
    setup.pipelineDescription = selection.descriptionText;
    setup.introPath = PipelineProvider::chapterURL(QLatin1String(PipelineProvider::kLeadInName), contentFolder);
    setup.outroPath = PipelineProvider::chapterURL(QLatin1String(PipelineProvider::kLeadOutName), contentFolder);
    if (const std::optional<QSizeF> size = AppPrefs::outputMovieSize(defaults())) {
        setup.outputWidth = size->width();
        setup.outputHeight = size->height();
    }
    // The thumbnail is taken from the middle of the longest possible take: a limit of 60 gives 30.
    // Without a positive limit the default stays.
    if (const double limit = CameraStationSettings::recordingTimeLimit.read(defaults()); limit > 0)
        setup.thumbnailTimestamp = limit / 2;
    setup.overwrite = CameraStationSettings::alwaysOverwriteIfExists.read(defaults());
    setup.removeWorkingFiles = removeWorkingMovieWhenProcessed(defaults());
    setup.prepareForUpload = CameraStationSettings::enablePrepareForUpload.read(defaults());
    if (setup.prepareForUpload) {
        // Fixed now: a later change of the upload settings does not move this take's copy.
        const UploadCopyDestination::Resolution destination = UploadCopyDestination::resolve(defaults(), recordedAt);
        if (destination.isReady()) {
            const UploadCopyDestination::Destination &ready = destination.destination();
            RecordingJob::UploadTarget target;
            target.rootPath = ready.root;
            target.dailySubfolder = ready.dailySubfolder;
            target.site = ready.site;
            if (ready.quilSet)
                target.quilSetName = ready.quilSet->name;
            setup.uploadTarget = target;
        } else {
            // A destination that is not ready does not hold up the recording; the job carries the
            // reason instead of a target.
            setup.uploadUnavailableReason = destination.reason();
        }
    }
    setup.wantsTrim = CameraStationSettings::allowMovieToBeEdited.read(defaults());
    return RecordingJob(setup);
}

// Uses the folder announced by QUIL only if it was announced for this customer (case ignored),
// lies directly in the masters folder and has a valid day folder name. Otherwise the station's own
// working day names the folder.
QString CameraStationModel::dayFolderForTake(const std::optional<QString> &customerID, const QDateTime &date)
{
    const QDateTime workingDay = date.addSecs(-qint64(AppPrefs::workingDayCutoffMinutes(defaults())) * 60);
    const QString ownName = QuilVideoNaming::dayFolderName(workingDay, AppPrefs::dailyDateFormat(defaults()), 0);
    if (!customerID || !m_quilDayFolder || m_quilDayFolder->code.compare(*customerID, Qt::CaseInsensitive) != 0)
        return ownName;
    // QFileInfo takes "/masters/Monday/" as a path with an empty file name, so trailing slashes go
    // first. The size check leaves a lone "/" as it is.
    QString announced = m_quilDayFolder->path;
    while (announced.size() > 1 && announced.endsWith(QLatin1Char('/')))
        announced.chop(1);
    const QFileInfo folder(announced);
    const QString masters = AppPrefs::folderURL(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey), defaults());
    // Only the last part of the path is returned, and the job puts it under the masters folder. A
    // folder elsewhere would silently become one of the same name in there, so it is not used.
    if (QuilPrintToFileSets::normalizedPath(folder.path()) != QuilPrintToFileSets::normalizedPath(masters))
        return ownName;
    // For "/masters/.." the parent is "/masters", so the comparison above lets it through; the
    // name itself has to be checked as well.
    const QString name = folder.fileName();
    if (!DailyFolderManager::isDayFolderName(name)) {
        // The path came over the bus: ".." would put the masters one level up.
        Log::shared().error("camera", QStringLiteral("Day folder for [") + *customerID + QStringLiteral("] from QUIL refused: ") +
                                          m_quilDayFolder->path);
        return ownName;
    }
    if (name != ownName) {
        Log::shared().info("camera", QStringLiteral("Day folder for [") + *customerID + QStringLiteral("] from QUIL: ") + name +
                                         QStringLiteral(" (QuilVideo's working day would be ") + ownName +
                                         QLatin1Char(')'));
    }
    return name;
}

// --- Stopping ---

void CameraStationModel::requestStop(const QString &reason)
{
    // The engine goes on recording during the tail, though the status changes at once. With 3 it
    // reads "Finishing (+3s tail)…"; with 0 or less the stop follows without a wait.
    const double tail = CameraStationSettings::additionalRecordingSeconds.read(defaults());
    setStatusText(tail > 0 ? QStringLiteral("Finishing (+") + wholeSeconds(tail) + QStringLiteral("s tail)…")
                           : QStringLiteral("Finishing…"));
    startFlow([this, reason, tail](CancelToken token) { return stopAfterTail(reason, tail, std::move(token)); });
}

// The reason is taken by value because the coroutine resumes after its caller has returned, when a
// reference could dangle.
QCoro::Task<> CameraStationModel::stopAfterTail(QString reason, double seconds, CancelToken token)
{
    if (seconds <= 0) {
        stopRecording(reason);
        co_return;
    }
    try {
        co_await clock().sleep(clockWait(seconds), token);
    } catch (const CancellationError &) {
        co_return; // the model is gone
    }
    stopRecording(reason + QStringLiteral(", after +") + wholeSeconds(seconds) + QStringLiteral("s tail"));
}

void CameraStationModel::stopRecording(const QString &reason)
{
    // The take may have ended during the tail, by itself or through another stop; there is nothing
    // left to stop then.
    if (!capture().isRecording())
        return;
    // The first reason wins when several stops arrive. It stays set until recordingEnded() reads
    // and clears it.
    if (!m_stopReason)
        setStopReason(reason);
    Log::shared().info("camera", QStringLiteral("Stop requested: ") + reason);
    capture().stopRecording();
}

// --- The end of a take ---

void CameraStationModel::recordingEnded(const QString &file, const std::optional<PlatformError> &error,
                                        const RecordingJob &job)
{
    // Tells whether the operator cancelled this take. The answer is used only further down, so a
    // cancelled take is still logged and announced as ended.
    const bool cancelled = m_take.takeEnded();
    // Copied before it is cleared, because the log below needs it. An end without a reason means
    // that no stop was requested, and it is logged as an error.
    const std::optional<QString> reason = m_stopReason;
    setStopReason(std::nullopt);
    // A take of 12,340 ms is logged as "12.3s", and "?" stands for a start time that was not
    // recorded.
    const QString duration =
        m_recordingStartedAt ? QString::asprintf("%.1fs", double(m_recordingStartedAt->msecsTo(clock().now())) / 1000)
                             : QStringLiteral("?");
    setRecordingStartedAt(std::nullopt);
    const QString name = QFileInfo(file).fileName();
    Log &log = Log::shared();
    if (error) {
        log.error("camera", QStringLiteral("Recording ended with error [") + name + QStringLiteral("] after ") + duration +
                                QStringLiteral(" — ") + reason.value_or(QStringLiteral("no stop requested")) +
                                QStringLiteral(": ") + error->domain() + QLatin1Char(' ') + QString::number(error->code()) +
                                QLatin1Char(' ') + error->description());
    } else if (reason) {
        log.info("camera", QStringLiteral("Recording ended [") + name + QStringLiteral("] after ") + duration +
                               QStringLiteral(" — ") + *reason);
    } else {
        log.error("camera", QStringLiteral("Recording ended [") + name + QStringLiteral("] after ") + duration +
                                QStringLiteral(" with NO stop requested — the camera or capture session ended it"));
    }
    // Sent before the branches below, so that listeners see the recording end whether the take is
    // cancelled, broken off or complete.
    StationBus::post(notifications(), defaults(), QStringLiteral("statusNotRecording"));
    StationBus::postNotice(notifications(), defaults(), QStringLiteral("NotificationQuilVideoRecordingDidEnd"));
    cameraStatus().setRecording(false);

    // A cancel outranks an error: the take is thrown away without a check whether it could be
    // read.
    if (cancelled) {
        throwAwayCancelledTake(file, job);
        return;
    }
    if (error) {
        // A take that broke off may still hold everything up to its last
        // fragment: it is kept when it reads as a movie.
        const PlatformError failure = *error;
        // The flow may run on after this call, so it captures copies instead of the references
        // passed in.
        startFlow([this, file, failure, job](CancelToken token) { return settleFailedTake(file, failure, job, std::move(token)); });
        return;
    }
    // Both paths are cleaned first, so "/work//a.mov" and "/work/a.mov" count as the same place.
    if (QDir::cleanPath(file) != QDir::cleanPath(job.rawURL.toLocalFile())) {
        log.error("camera", QStringLiteral("Recording landed at ") + file + QStringLiteral(", not ") +
                                job.rawURL.toLocalFile());
    }
    jobs().finishRecording(job);
    setStatusText(systemReadyMessage(defaults()));
}

void CameraStationModel::takeEndedAfterStationWent(const TakeEndServices &services, const QString &file,
                                                   const std::optional<PlatformError> &error, const RecordingJob &job)
{
    // The station went (a mode switch) while its take was being stopped: the
    // take still ends through the job manager, so it is composed now rather
    // than recovered at the next launch, and is no longer counted as recording.
    const QString name = QFileInfo(file).fileName();
    if (error) {
        Log::shared().error("camera", QStringLiteral("Recording ended with error [") + name +
                                          QStringLiteral("] after the Camera Station closed: ") + error->domain() +
                                          QLatin1Char(' ') + QString::number(error->code()) + QLatin1Char(' ') +
                                          error->description());
    } else {
        Log::shared().info("camera", QStringLiteral("Recording ended [") + name +
                                         QStringLiteral("] after the Camera Station closed — handed to the job manager"));
    }
    // Each service is tested before use, as it may have gone along with the station.
    if (services.notifications && services.defaults) {
        StationBus::post(*services.notifications, *services.defaults, QStringLiteral("statusNotRecording"));
        StationBus::postNotice(*services.notifications, *services.defaults,
                               QStringLiteral("NotificationQuilVideoRecordingDidEnd"));
    }
    if (services.cameraStatus)
        services.cameraStatus->setRecording(false);
    if (!services.jobs) {
        Log::shared().error("camera", QStringLiteral("Take [") + name +
                                          QStringLiteral("] ended with no job manager left — its ticket brings it back at the next launch"));
        return;
    }
    // Nobody is left to trim it: a take that would wait for its trim sheet
    // would hold up every later job until a Camera Station opened again.
    RecordingJob untrimmed = job;
    untrimmed.wantsTrim = false;
    // Clearing wantsTrim does not change the state, so a job already set to wait for its trim is
    // moved to the queue here.
    if (untrimmed.state == RecordingJob::State::AwaitingTrim)
        untrimmed.state = RecordingJob::State::Queued;
    // The readability check is left to the job manager, because settleFailedTake() needs a living
    // model.
    if (error)
        services.jobs->finishRecordingIfReadable(untrimmed);
    else
        services.jobs->finishRecording(untrimmed);
}

// A readable take goes to the job queue like a complete one, with a status saying that it ended
// early; an unreadable one loses its job. The parameters are values because they must outlast the
// wait.
QCoro::Task<> CameraStationModel::settleFailedTake(QString file, PlatformError error, RecordingJob job, CancelToken token)
{
    const bool readable = co_await RecordingJobs::rawTakeIsReadable(QUrl::fromLocalFile(file));
    // The model may have ended during the check, and then neither the jobs nor the status may be
    // reached through it.
    if (token.isCancelled())
        co_return;
    if (!readable) {
        jobs().discardRecording(job);
        setStatusText(QStringLiteral("Recording failed: ") + error.description());
        co_return;
    }
    Log::shared().info("camera", QStringLiteral("Take [") + QFileInfo(file).fileName() +
                                     QStringLiteral("] ended with an error but is readable — kept for composing"));
    jobs().finishRecording(job);
    setStatusText(QStringLiteral("Recording ended early: ") + error.description() + QStringLiteral(" — the take was kept"));
}

// Acts only when the sheet closes without a movie: the raw take is then handed in as the trim
// result, so the job goes on untrimmed instead of waiting forever.
void CameraStationModel::trimSheetDismissed(const QUuid &jobID, const std::optional<QUrl> &movie)
{
    if (movie)
        return;
    const VideoJobQueue::Snapshot &snapshot = jobs().snapshot();
    for (const RecordingJob &job : snapshot.waiting) {
        // The state is compared as well as the id, so a job that has already moved on is not
        // finished a second time.
        if (job.id == jobID && job.state == RecordingJob::State::AwaitingTrim) {
            jobs().finishTrim(job.id, job.rawURL);
            // The snapshot is held by reference and finishTrim() may change the list being walked,
            // so the loop ends here.
            return;
        }
    }
    Log::shared().info("camera", QStringLiteral("Trim sheet closed for a job that no longer awaits its trim"));
}

} // namespace quil
