/*
 * Builds the row for how many days uploaded files are kept and a button that empties their folder
 * at once. A press runs measure, measureFlow and ask in turn, and the Delete button of the
 * question leads on to deleteAll and deleteFlow. Both flows do their folder work in the background
 * and return to the widgets after the await. From deleteAll until deletionDone the rows count as
 * deleting.
 */
#include "Settings/DoneUploadRetentionRows.h"

#include "Settings/DayStepper.h"
#include "Common/AppPrefs.h"
#include "Common/UploadSettings.h"
#include "Uploads/UploadsController.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilRQ7UploadUIKit/RQ7Caption.h>

#include <QDir>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLocale>
#include <QMessageBox>
#include <QPushButton>

namespace quil {

namespace {

// Uses decimal units with one fraction digit, so 2,100,000 bytes reads as 2.1 MB in an English
// locale.
QString byteCount(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

} // namespace

DoneUploadRetentionRows::DoneUploadRetentionRows(UserDefaults &defaults, RQ7UploadStation &station, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_station(station)
    , m_deleteNow(new QPushButton(QStringLiteral("Delete uploaded now\u2026"), this))
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    auto *keep = new DayStepper(30, QStringLiteral("never"), QStringLiteral(" day"), this);
    keep->setObjectName(UploadSettings::deleteDoneAfterDays.key());
    SettingsBinding::bind(keep, defaults, UploadSettings::deleteDoneAfterDays);
    form->addRow(QStringLiteral("Delete uploaded items after"), keep);

    auto *row = new QHBoxLayout;
    row->setSpacing(8);
    // The cutoff is read once, while the rows are built, so the caption keeps this text as long as
    // they exist.
    row->addWidget(new RQ7Caption(explanation(AppPrefs::workingDayCutoffMinutes(defaults)), this), 1,
                   Qt::AlignBaseline);
    row->addSpacing(4);
    m_deleteNow->setObjectName(QStringLiteral("deleteUploadedNow"));
    row->addWidget(m_deleteNow, 0, Qt::AlignBaseline);
    form->addRow(row);
    connect(m_deleteNow, &QPushButton::clicked, this, &DoneUploadRetentionRows::measure);
}

QString DoneUploadRetentionRows::confirmationTitle(const std::optional<RetentionSweeps::Measure> &totals)
{
    if (!totals)
        return QStringLiteral("Delete uploaded items?");
    return QStringLiteral("Delete ") + QLocale().toString(totals->files) + QStringLiteral(" uploaded file")
        + (totals->files == 1 ? QString() : QStringLiteral("s")) + QStringLiteral(" (") + byteCount(totals->bytes)
        + QStringLiteral(") from doneUpload?");
}

// When skipped is set it holds the reason, and the counts are left out. The file count has no
// digit grouping here: 1234, where confirmationTitle writes 1,234 in an English locale.
QString DoneUploadRetentionRows::outcomeLine(const RetentionSweeps::Outcome &outcome, const QString &folder)
{
    if (outcome.skipped)
        return QStringLiteral("Delete uploaded now: skipped \u2014 ") + *outcome.skipped;
    return QStringLiteral("Delete uploaded now: deleted ") + QString::number(outcome.deleted)
        + QStringLiteral(" file(s), ") + byteCount(outcome.bytes) + QStringLiteral(" from ") + folder;
}

QString DoneUploadRetentionRows::explanation(int cutoffMinutes)
{
    return QStringLiteral("Working days (a day starts at ") + AppPrefs::workingDayStartText(cutoffMinutes)
        + QStringLiteral("), at launch and when the day starts: 1 keeps today's uploads only. forUpload is never "
                         "touched; the movies stay in the Main Images Folder.");
}

QString DoneUploadRetentionRows::doneFolder() const
{
    return UploadsController::folderPath(QString::fromLatin1(UploadSettings::kDoneFolderKey), m_defaults);
}

// The capture evaluates doneFolder() on the press itself, so the flow holds its own copy of the
// path and a settings change during the measure does not reach it.
void DoneUploadRetentionRows::measure()
{
    m_measureTask.start(
        [this, folder = doneFolder()](CancelToken token) { return measureFlow(folder, std::move(token)); });
}

QCoro::Task<> DoneUploadRetentionRows::measureFlow(QString folder, CancelToken token)
{
    // Named before the await (README, Conventions).
    auto job = [folder] { return RetentionSweeps::measureFolder(folder); };
    const auto totals = co_await runInBackground(std::move(job));
    if (!token.isCancelled())
        ask(totals);
}

void DoneUploadRetentionRows::ask(const RetentionSweeps::Measure &totals)
{
    // Replaces a question still open from an earlier press. The QPointer is null once the closed
    // box has been destroyed, and deleting null does nothing.
    delete m_confirmation;
    auto *box = new QMessageBox(this);
    m_confirmation = box;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete uploaded items?"));
    box->setText(confirmationTitle(totals));
    box->setInformativeText(QStringLiteral(
        "These files were already uploaded; the movies stay in the Main Images Folder. forUpload is not touched."));
    auto *remove = box->addButton(QStringLiteral("Delete"), QMessageBox::DestructiveRole);
    remove->setObjectName(QStringLiteral("delete"));
    box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole)->setObjectName(QStringLiteral("cancel"));
    connect(remove, &QPushButton::clicked, this, &DoneUploadRetentionRows::deleteAll);
    // Returns at once; the answer arrives later through the clicked signal, and Cancel merely
    // closes the box.
    box->open();
}

// The disabled button keeps a second press from starting another deletion while this one runs;
// deletionDone enables it again.
void DoneUploadRetentionRows::deleteAll()
{
    m_deleting = true;
    m_deleteNow->setEnabled(false);
    const QString folder = doneFolder();
    auto context = RetentionSweeps::context(RetentionSweeps::Kept::AppDataAndMasters);
    const QString recording = AppPrefs::appSubfolder(QLatin1String(AppPrefs::kRecordingFolderName), AppPrefs::Create::No);
    context.workingFolders = RetentionSweeps::foldersBesideDoneUpload(recording);
    // Started and left to run: it holds the station and the rows weakly.
    [[maybe_unused]] const QCoro::Task<> running =
        deleteFlow(folder, context, QPointer<RQ7UploadStation>(&m_station), QPointer<DoneUploadRetentionRows>(this));
}

// Takes its arguments by value because it goes on after deleteAll has returned. A caught failure
// falls through to the reload and to deletionDone, so the button does not stay disabled.
QCoro::Task<> DoneUploadRetentionRows::deleteFlow(QString folder, WorkingFolderSweep::Context context,
                                                  QPointer<RQ7UploadStation> station,
                                                  QPointer<DoneUploadRetentionRows> rows)
{
    auto job = [folder, context] { return RetentionSweeps::emptyFolderNow(folder, context); };
    try {
        const auto outcome = co_await runInBackground(std::move(job));
        Log::shared().info("upload", outcomeLine(outcome, folder));
    } catch (const std::exception &error) {
        // Nobody awaits this flow: its failure is told here or nowhere.
        Log::shared().error("upload", QStringLiteral("Delete uploaded now failed: ") + QString::fromUtf8(error.what()));
    }
    // Tested after the await, since either object may have been destroyed meanwhile; each is
    // served whether or not the other is left.
    if (station)
        station->reloadDoneList(true);
    if (rows)
        rows->deletionDone();
}

// The state is restored before the signal, so a slot connected to deletionFinished already sees
// isDeleting() as false.
void DoneUploadRetentionRows::deletionDone()
{
    m_deleting = false;
    m_deleteNow->setEnabled(true);
    Q_EMIT deletionFinished();
}

} // namespace quil
