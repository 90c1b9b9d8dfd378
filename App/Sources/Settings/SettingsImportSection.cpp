/*
 * Builds the part of the settings window that saves, imports, undoes and resets settings, and
 * reports outcomes in one message line. An import goes from a chosen file through
 * SettingsFile::classify() to review(), which opens a sheet; the sheet's callback then comes back
 * to ownImportDone() or legacyImportDone(). What the page shows about the last import and the
 * reset backup isn't kept here: refresh() reads it from m_store and the imports folder, whenever
 * the section is shown and after a review or an undo. The file panels and the reset are
 * replaceable functions, so the flow depends neither on the dialogs nor on the application shell.
 */
#include "Settings/SettingsImportSection.h"

#include "Settings/FactoryChangesView.h"
#include "Settings/FactoryReset.h"
#include "Settings/LegacyImportSummaryView.h"
#include "Settings/OwnSettingsReviewView.h"
#include "Settings/PlistValue.h"
#include "Settings/SettingsCaption.h"
#include "Settings/SettingsFile.h"
#include "Settings/SettingsFileFormat.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/PlatformError.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilPlatform/Workspace.h>

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

namespace {

// Holds the one handler that all sections share. As a static inside the function it exists from
// the first call on, whatever the order in which other globals are set up, and it is empty until
// setResetHandler() fills it.
SettingsImportSection::ResetHandler &registeredReset()
{
    static SettingsImportSection::ResetHandler handler;
    return handler;
}

const QString kFromThisMac = QStringLiteral("From Quil-Video 2.x on This Computer…");
const QString kFromFile = QStringLiteral("From a File…");
// Also quoted in confirmReset(), so the question names the button exactly as the page shows it.
const QString kRestoreTitle = QStringLiteral("Restore Settings From Before Reset…");

QPushButton *button(const QString &title, const char *name, QWidget *parent)
{
    auto *pushButton = new QPushButton(title, parent);
    pushButton->setObjectName(QString::fromLatin1(name));
    return pushButton;
}

} // namespace

SettingsImportSection::SettingsImportSection(UserDefaults &defaults, QWidget *parent)
    : SettingsImportSection(defaults, SettingsImportStore::standard(defaults), parent)
{
}

SettingsImportSection::SettingsImportSection(UserDefaults &defaults, SettingsImportStore store, QWidget *parent)
    : SettingsSection(defaults, QString::fromLatin1(kTitle), {}, parent)
    , m_defaults(defaults)
    , m_store(std::move(store))
{
    setObjectName(QStringLiteral("settingsImportSection"));
    // The panel gives an empty path when it is cancelled; that becomes nullopt, which saveToFile()
    // takes as nothing to do.
    chooseSavePath = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getSaveFileName(
            window(), QStringLiteral("Save Settings to File"), QDir::home().filePath(QString::fromLatin1(kSuggestedName)),
            {}, nullptr, QFileDialog::DontUseNativeDialog);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    chooseOpenPath = [this]() -> std::optional<QString> {
        const QString path = QFileDialog::getOpenFileName(window(), QStringLiteral("Import Settings"), QDir::homePath(),
                                                          QStringLiteral("Property lists (*.plist)"), nullptr,
                                                          QFileDialog::DontUseNativeDialog);
        return path.isEmpty() ? std::nullopt : std::optional(path);
    };
    // The handler is looked up at the click, not now, so one registered after this section was
    // built is still used. Without a handler the attempt is only logged and `failed` isn't called.
    // `defaults` is held by reference and has to stay alive as long as this function.
    resetAction = [&defaults](std::function<void(const QString &)> failed) {
        if (registeredReset())
            registeredReset()(defaults, std::move(failed));
        else
            Log::shared().error("prefs", QStringLiteral("Reset to Factory Settings: not available here"));
    };
    // build() has to come first: refresh() writes to the labels and buttons it creates, which are
    // null until then.
    build();
    refresh();
}

void SettingsImportSection::setResetHandler(ResetHandler handler)
{
    registeredReset() = std::move(handler);
}

QString SettingsImportSection::hintText()
{
    return QStringLiteral("Import shows what will change first, and keeps a copy of this computer's settings so Undo Last "
                          "Import can put them back.");
}

// Gives nothing without a record, or when the record's sourceModifiedAt is missing or isn't a
// date; refresh() then hides the label. The stored time is shown in local time and the user's
// locale, so 14:30 reads 2:30 PM in US English.
std::optional<QString> SettingsImportSection::sourceDatedHint(const std::optional<QVariantMap> &record)
{
    if (!record)
        return std::nullopt;
    const QVariant dated = record->value(QStringLiteral("sourceModifiedAt"));
    if (!PlistValue::isDate(dated))
        return std::nullopt;
    const QDateTime local = dated.toDateTime().toLocalTime();
    const QLocale locale;
    return QStringLiteral("Source dated ") + locale.toString(local.date(), QStringLiteral("MMM d, yyyy")) +
           QStringLiteral(", ") + locale.toString(local.time(), QLocale::ShortFormat) +
           QStringLiteral(" — a hint only (copying a file changes its date)");
}

// Creates the rows once. The last-import rows and the reset backup row each sit in a widget of
// their own, so refresh() can hide a whole group with one call.
void SettingsImportSection::build()
{
    QFormLayout *form = this->form();

    auto *fileRow = new QHBoxLayout;
    auto *save = button(QStringLiteral("Save Settings to File…"), "saveSettingsToFile", this);
    connect(save, &QPushButton::clicked, this, &SettingsImportSection::saveToFile);
    auto *import = button(QStringLiteral("Import Settings…"), "importSettingsMenu", this);
    m_importMenu = new QMenu(import);
    import->setMenu(m_importMenu);
    // Whether 2.x settings are here is looked at each time the menu opens.
    connect(m_importMenu, &QMenu::aboutToShow, this, &SettingsImportSection::buildImportMenu);
    fileRow->addWidget(save);
    fileRow->addWidget(import);
    fileRow->addStretch(1);
    form->addRow(fileRow);

    // Starts with the hint; the first setMessage() replaces it, and the hint doesn't come back
    // while this section lives.
    m_messageLabel = SettingsCaption::label(hintText(), this);
    m_messageLabel->setObjectName(QStringLiteral("settingsImportMessage"));
    form->addRow(m_messageLabel);

    m_lastImportBlock = new QWidget(this);
    m_lastImportBlock->setObjectName(QStringLiteral("lastImportBlock"));
    auto *block = new QVBoxLayout(m_lastImportBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(2);
    m_lastImportLine = new QLabel(m_lastImportBlock);
    m_lastImportLine->setObjectName(QStringLiteral("lastImportLine"));
    m_lastImportLine->setWordWrap(true);
    block->addWidget(m_lastImportLine);
    m_sourceDated = SettingsCaption::label({}, m_lastImportBlock);
    m_sourceDated->setObjectName(QStringLiteral("sourceDatedHint"));
    block->addWidget(m_sourceDated);
    auto *importRow = new QHBoxLayout;
    m_showFolder = button(QStringLiteral("Show Import Folder"), "showImportFolder", m_lastImportBlock);
    connect(m_showFolder, &QPushButton::clicked, this, &SettingsImportSection::showImportFolder);
    m_undo = button(QStringLiteral("Undo Last Import…"), "undoLastImport", m_lastImportBlock);
    connect(m_undo, &QPushButton::clicked, this, &SettingsImportSection::confirmUndo);
    importRow->addWidget(m_showFolder);
    importRow->addStretch(1);
    importRow->addWidget(m_undo);
    block->addLayout(importRow);
    form->addRow(m_lastImportBlock);

    auto *factoryRow = new QHBoxLayout;
    auto *changes = button(QStringLiteral("Show Changes from Factory…"), "showChangesFromFactory", this);
    connect(changes, &QPushButton::clicked, this, &SettingsImportSection::showFactoryChanges);
    auto *reset = button(QStringLiteral("Reset to Factory Settings…"), "resetToFactory", this);
    connect(reset, &QPushButton::clicked, this, &SettingsImportSection::confirmReset);
    factoryRow->addWidget(changes);
    factoryRow->addStretch(1);
    factoryRow->addWidget(reset);
    form->addRow(factoryRow);

    m_backupRow = new QWidget(this);
    m_backupRow->setObjectName(QStringLiteral("resetBackupRow"));
    auto *backup = new QHBoxLayout(m_backupRow);
    backup->setContentsMargins(0, 0, 0, 0);
    m_backupLabel = SettingsCaption::label({}, m_backupRow);
    m_backupLabel->setObjectName(QStringLiteral("resetBackupName"));
    auto *restore = button(kRestoreTitle, "restoreFromResetBackup", m_backupRow);
    connect(restore, &QPushButton::clicked, this, &SettingsImportSection::restoreFromResetBackup);
    backup->addWidget(m_backupLabel);
    backup->addStretch(1);
    backup->addWidget(restore);
    form->addRow(m_backupRow);
}

// Clearing first keeps the entries from piling up, as this runs at every opening of the menu. The
// 2.x entry appears only if readLegacyPrefsDomain() finds something at that moment.
void SettingsImportSection::buildImportMenu()
{
    m_importMenu->clear();
    if (readLegacyPrefsDomain())
        m_importMenu->addAction(kFromThisMac, this, &SettingsImportSection::importFromThisMac);
    m_importMenu->addAction(kFromFile, this, &SettingsImportSection::importFromFile);
}

QStringList SettingsImportSection::importMenuEntries()
{
    buildImportMenu();
    QStringList entries;
    for (const QAction *action : m_importMenu->actions())
        entries << action->text();
    return entries;
}

void SettingsImportSection::showEvent(QShowEvent *event)
{
    refresh();
    SettingsSection::showEvent(event);
}

void SettingsImportSection::refresh()
{
    const auto record = m_store.lastImportRecord();
    const auto line = SettingsImportStore::lastImportLine(record);
    m_lastImportBlock->setVisible(line.has_value());
    if (line) {
        m_lastImportLine->setText(*line);
        const auto dated = sourceDatedHint(record);
        m_sourceDated->setText(dated.value_or(QString()));
        m_sourceDated->setVisible(dated.has_value());
        // The folder button needs only a folder named in the record, as showImportFolder() makes a
        // deleted one again. Undo also needs the backup file inside it and an import not yet
        // undone.
        m_showFolder->setEnabled(m_store.lastImportFolder().has_value());
        m_undo->setEnabled(m_store.canUndoLastImport());
    }
    // Looked up in the folder m_store works with, so a section given its own store finds the
    // backups beside that store's records.
    const auto backup = FactoryReset::latestResetBackup(m_store.importsFolder());
    m_backupRow->setVisible(backup.has_value());
    if (backup)
        m_backupLabel->setText(QStringLiteral("Last reset backup: ") + QFileInfo(*backup).fileName());
}

// m_message stays empty until the first call, which lets users of message() tell a real outcome
// from the opening hint.
void SettingsImportSection::setMessage(const QString &text)
{
    m_message = text;
    m_messageLabel->setText(text);
}

// Counts finished reviews and undo attempts, not successful imports: a review that ends without an
// import and a failed undo raise it too.
void SettingsImportSection::raiseRevision()
{
    ++m_recordRevision;
    refresh();
}

void SettingsImportSection::saveToFile()
{
    const auto path = chooseSavePath ? chooseSavePath() : std::nullopt;
    if (!path)
        return;
    const auto [cameras, microphones] = std::pair(SettingsFile::connectedCameras(), SettingsFile::connectedMicrophones());
    try {
        // The count is the number of entries in the written "settings" map, so 42 of them give
        // "Saved 42 settings to" and the bare file name.
        const int count =
            SettingsFileFormat::write(SettingsFile::currentSettingsDocument(m_defaults, cameras, microphones), *path);
        setMessage(QStringLiteral("Saved %1 settings to ").arg(count) + QFileInfo(*path).fileName() +
                   QLatin1Char('.'));
    } catch (const PlatformError &error) {
        setMessage(QStringLiteral("Couldn't save: ") + error.description());
    }
}

// The request is made anew here; if fromThisMac() gives none, nothing opens, even though the menu
// offered the entry.
void SettingsImportSection::importFromThisMac()
{
    if (auto request = LegacyImportRequest::fromThisMac())
        openLegacyReview(std::move(*request));
}

void SettingsImportSection::importFromFile()
{
    if (const auto path = chooseOpenPath ? chooseOpenPath() : std::nullopt)
        classifyAndReview(*path);
}

void SettingsImportSection::classifyAndReview(const QString &path)
{
    review(SettingsFile::classify(path, SettingsFile::connectedCameras(), SettingsFile::connectedMicrophones()));
}

// Files the user picks and the reset backup both end up here. The caller must fill the member that
// matches `kind`: `own` and `legacy` are dereferenced on the strength of `kind` alone, and their
// contents are moved out, which is why the verdict comes by value.
void SettingsImportSection::review(SettingsFile::FileImport verdict)
{
    switch (verdict.kind) {
    case SettingsFile::FileImport::Kind::own: {
        // Removes a sheet still open from an earlier import. The QPointer is null once its sheet
        // has been deleted, and deleting null does nothing, so the first import needs no special
        // case.
        delete m_ownReview.data();
        m_ownReview = new OwnSettingsReviewView(std::move(*verdict.own),
                                                [this](bool imported) { ownImportDone(imported); }, window(), m_store);
        m_ownReview->setAttribute(Qt::WA_DeleteOnClose);
        m_ownReview->open();
        break;
    }
    case SettingsFile::FileImport::Kind::legacy:
        openLegacyReview(std::move(*verdict.legacy));
        break;
    case SettingsFile::FileImport::Kind::problem:
        setMessage(verdict.problem);
        break;
    }
}

void SettingsImportSection::openLegacyReview(LegacyImportRequest request)
{
    // A new request always gets a fresh sheet.
    delete m_legacyReview.data();
    m_legacyReview = new LegacyImportSummaryView(std::move(request),
                                                 [this](bool imported) { legacyImportDone(imported); }, window(),
                                                 m_store);
    m_legacyReview->setAttribute(Qt::WA_DeleteOnClose);
    m_legacyReview->open();
}

// The number comes from the sheet's own request, so the sheet must still exist here; without it
// only the revision is raised and the page refreshed.
void SettingsImportSection::legacyImportDone(bool imported)
{
    if (imported && m_legacyReview)
        setMessage(QStringLiteral("Imported %1 settings from Quil-Video 2.x.")
                       .arg(m_legacyReview->request().plan.imported.size()));
    // clear() forgets the sheet without deleting it; WA_DeleteOnClose does that when it closes.
    // This keeps the next import from deleting a sheet that has already reported.
    m_legacyReview.clear();
    raiseRevision();
}

// The count is that of plan.apply, so refused and unknown keys aren't in it. The message has to be
// made before the pointer is cleared.
void SettingsImportSection::ownImportDone(bool imported)
{
    if (imported && m_ownReview)
        setMessage(QStringLiteral("Imported %1 settings from ").arg(m_ownReview->request().plan.apply.size()) +
                   QFileInfo(m_ownReview->request().path).fileName() + QLatin1Char('.'));
    m_ownReview.clear();
    raiseRevision();
}

void SettingsImportSection::showImportFolder()
{
    const auto folder = m_store.lastImportFolder();
    if (!folder)
        return;
    // A record folder deleted meanwhile is made again, empty, so there is something to show.
    QDir().mkpath(*folder);
    Workspace::revealFiles({*folder});
}

// Only asks; the answer arrives later in the slot below, because open() returns at once. Naming
// this section as the connection's context drops the slot if the section is destroyed before the
// answer.
void SettingsImportSection::confirmUndo()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Undo the last settings import?"),
                                QStringLiteral("Undo the last settings import?"), QMessageBox::NoButton, window());
    box->setObjectName(QStringLiteral("confirmUndoImport"));
    box->setInformativeText(QStringLiteral("Puts back the settings this computer had just before the import "
                                           "(before-import.plist in the import folder). The folder is kept."));
    box->addButton(QMessageBox::Cancel);
    QAbstractButton *undo = box->addButton(QStringLiteral("Undo Import"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, undo](QAbstractButton *clicked) {
        if (clicked == undo)
            undoNow();
    });
    box->open();
}

// Undoes without asking. The revision is raised after a failure as well, so the buttons are set
// anew from what the store then says.
void SettingsImportSection::undoNow()
{
    try {
        m_store.undoLastImport();
        setMessage(QStringLiteral("Import undone — settings are back to just before it."));
    } catch (const PlatformError &error) {
        setMessage(QStringLiteral("Couldn't undo: ") + error.description());
    }
    raiseRevision();
}

void SettingsImportSection::showFactoryChanges()
{
    // One sheet at a time: while it is open a further click does nothing, unlike a new import,
    // which replaces its review. The QPointer turns null when the closed sheet is deleted.
    if (m_factoryChanges)
        return;
    m_factoryChanges = new FactoryChangesView(m_defaults, [this] {
        if (m_factoryChanges)
            m_factoryChanges->close();
    }, window());
    m_factoryChanges->setAttribute(Qt::WA_DeleteOnClose);
    m_factoryChanges->open();
}

void SettingsImportSection::confirmReset()
{
    auto *box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Reset all QuilVideo settings to factory?"),
                                QStringLiteral("Reset all QuilVideo settings to factory?"), QMessageBox::NoButton,
                                window());
    box->setObjectName(QStringLiteral("confirmResetToFactory"));
    box->setInformativeText(
        QStringLiteral("Every setting goes back to a new install — station mode, kiosk, folders, camera and "
                       "microphone, window positions — and QuilVideo quits and reopens at the mode picker.\n\n"
                       "A copy of the current settings is saved first to "
                       "QuilVideo/Imports/before-reset-<date>.plist in your data folder; \"") +
        kRestoreTitle +
        QStringLiteral("\" here puts them back.\n\n"
                       "No files are deleted — movies, raw recordings, logs and caches stay where they are."));
    box->addButton(QMessageBox::Cancel);
    QAbstractButton *reset = box->addButton(QStringLiteral("Reset and Relaunch"), QMessageBox::DestructiveRole);
    box->setAttribute(Qt::WA_DeleteOnClose);
    connect(box, &QMessageBox::buttonClicked, this, [this, reset](QAbstractButton *clicked) {
        if (clicked == reset)
            resetNow();
    });
    box->open();
}

void SettingsImportSection::resetNow()
{
    if (!resetAction)
        return;
    // The failure can be reported after this section is gone, so the callback holds a QPointer and
    // not `this`. The log line is written either way, the message only while the section exists.
    QPointer<SettingsImportSection> self(this);
    resetAction([self](const QString &failure) {
        Log::shared().error("prefs", QStringLiteral("Reset to Factory Settings: backup failed, nothing reset — ") +
                                         failure);
        if (self)
            self->setMessage(QStringLiteral("Nothing was reset — couldn't write the backup: ") + failure);
    });
}

// The backup is searched for again at the click, so a newer one than the label names is taken, and
// if there is none nothing happens.
void SettingsImportSection::restoreFromResetBackup()
{
    // An ordinary import of the backup file and the rest of what the reset
    // removed, with its own review, record and undo.
    if (const auto backup = FactoryReset::latestResetBackup(m_store.importsFolder()))
        review(SettingsFile::classifyResetBackup(*backup, SettingsFile::connectedCameras(),
                                                 SettingsFile::connectedMicrophones()));
}

} // namespace quil
