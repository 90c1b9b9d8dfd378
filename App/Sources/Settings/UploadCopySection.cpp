/*
 * Builds the form for the upload copy and keeps it in step with the stored settings. Controls
 * write to the defaults, and the change handlers registered in the constructor redraw from there,
 * so a change made elsewhere shows up in the same way. refreshSets() reloads the companion's sets
 * and redraws everything through showSource(), which calls the narrower show methods. A sync runs
 * as a coroutine that writes its result to the defaults first and then reports back if the section
 * still exists. The static helpers hold the wording and the choices, apart from the widgets.
 */
#include "Settings/UploadCopySection.h"

#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"
#include "Jobs/RetentionSweeps.h"
#include "Settings/FolderPrefRow.h"
#include "Settings/SettingsCaption.h"
#include "Settings/SettingsSection.h"
#include "Uploads/UploadCopySource.h"

#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/CollapsibleDescription.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QStyle>
#include <QVBoxLayout>

namespace quil {

namespace {

using QuilPrintToFileSets::PrintToFileSet;

const QString kWebUploadKey = QString::fromLatin1(AppPrefs::kForWebUploadFolderKey);
const QString kSetNameKey = QStringLiteral("prefCopyToUploadFolderQuilSetName");

QString webUploadPath(const UserDefaults &defaults)
{
    return defaults.stringValue(kWebUploadKey, AppPrefs::defaultFolderPath(kWebUploadKey));
}

// Read afresh on each call; the section keeps no copy of the source that could fall behind the
// settings.
UploadCopySource currentSource(const UserDefaults &defaults)
{
    return storedUploadCopySource(CameraStationSettings::copyToUploadFolderSource.read(defaults));
}

// Showing or hiding this wrapper leaves the content's own visible flag alone, so a widget inside
// can still manage that for itself.
QWidget *area(QWidget *content)
{
    auto *box = new QWidget;
    auto *layout = new QVBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    return box;
}

} // namespace

// Expects real text under the property: a missing one yields an invalid variant and a number
// another type, and both are refused before toString() could convert them. "RQ7-East" is lowered
// to "rq7-east" and passes; "my rq7" does not, since only the start counts.
bool UploadCopySection::isUploadServiceSet(const PrintToFileSet &set)
{
    const auto site = set.properties.value(QStringLiteral("uploadFolder"));
    if (site.typeId() != QMetaType::QString)
        return false;
    const QString text = site.toString();
    return !text.isEmpty() && text != QLatin1String("Do NOT upload to Web")
        && text.toLower().startsWith(QLatin1String("rq7"));
}

QString UploadCopySection::setEntryText(const PrintToFileSet &set)
{
    return set.name + QStringLiteral(" — ") + set.path + QStringLiteral(" — ")
        + set.uploadSite().value_or(QStringLiteral("no upload site"));
}

// Upload-service sets come first, then the others, each group in the order given. With nothing
// chosen, service set A and other set B, the entries are "Choose…", A, divider, B; with an
// unlisted C chosen they are A, divider, B, C. So the chosen value has an entry even when it is
// empty or unknown, and showSetPicker() can select it.
QList<std::pair<QString, QString>> UploadCopySection::setPickerEntries(const QList<PrintToFileSet> &sets,
                                                                       const QString &chosen)
{
    QList<std::pair<QString, QString>> entries;
    if (chosen.isEmpty())
        entries.append({QString(), QStringLiteral("Choose…")});
    QList<PrintToFileSet> service;
    QList<PrintToFileSet> others;
    for (const PrintToFileSet &set : sets)
        (isUploadServiceSet(set) ? service : others).append(set);
    for (const PrintToFileSet &set : service)
        entries.append({set.name, setEntryText(set)});
    // A divider is needed only between two groups; with one of them empty it would stand at an
    // edge of the list.
    if (!service.isEmpty() && !others.isEmpty())
        entries.append({QString(), QString()});
    for (const PrintToFileSet &set : others)
        entries.append({set.name, setEntryText(set)});
    const bool listed = std::any_of(sets.begin(), sets.end(), [&](const PrintToFileSet &set) { return set.name == chosen; });
    // A stored choice stays visible when its set is gone or disabled.
    if (!chosen.isEmpty() && !listed)
        entries.append({chosen, chosen + QStringLiteral(" (not enabled in QUIL Processor)")});
    return entries;
}

// Chooses only when there is no doubt: one service set among three sets wins, and a single set of
// another kind wins when it is alone. Two service sets, or two others and no service set, give
// nothing and leave the choice to the user.
std::optional<QString> UploadCopySection::automaticSetName(const QList<PrintToFileSet> &sets)
{
    QStringList service;
    for (const PrintToFileSet &set : sets) {
        if (isUploadServiceSet(set))
            service.append(set.name);
    }
    if (service.size() == 1)
        return service.constFirst();
    if (service.isEmpty() && sets.size() == 1)
        return sets.constFirst().name;
    return std::nullopt;
}

// A failure text gets its full stop here, so it should come without one. The claim that the folder
// is unchanged holds because runSync() writes to the defaults only for a folder outcome.
QString UploadCopySection::syncMessageText(const Outcome &outcome)
{
    if (outcome.kind == Outcome::Kind::folder)
        return QStringLiteral("Synced with Quil-HttpUploader.");
    return outcome.text + QStringLiteral(". The saved folder is unchanged.");
}

QString UploadCopySection::syncButtonText(bool syncing)
{
    return syncing ? QStringLiteral("Syncing…") : QStringLiteral("Sync");
}

QString UploadCopySection::statusText(const UploadCopyDestination::Resolution &resolution)
{
    if (!resolution.isReady())
        return resolution.reason();
    const auto &destination = resolution.destination();
    // Root "/web" with subfolder "day1" and site "rq7" reads "Ready: /web/day1 — rq7"; without a
    // subfolder the root stands alone.
    const QString folder = destination.dailySubfolder ? destination.root + u'/' + *destination.dailySubfolder
                                                      : destination.root;
    return QStringLiteral("Ready: ") + folder + QStringLiteral(" — ") + destination.site;
}

UploadCopySection::UploadCopySection(UserDefaults &defaults, QWidget *parent)
    : UploadCopySection(defaults, [] { return UploaderFolderSync::requestFolder(kRequestTimeout); }, parent)
{
}

UploadCopySection::UploadCopySection(UserDefaults &defaults, FolderRequest request, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_request(std::move(request))
    , m_section(new SettingsSection(defaults, kTitle, {}, this))
{
    setObjectName(QStringLiteral("uploadCopySection"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_section);
    QFormLayout *form = m_section->form();

    auto *enabled = new QCheckBox(QStringLiteral("Copy final movie + thumbnail to upload folder"));
    enabled->setObjectName(CameraStationSettings::enablePrepareForUpload.key());
    SettingsBinding::bind(enabled, defaults, CameraStationSettings::enablePrepareForUpload);
    form->addRow(enabled);
    form->addRow(SettingsCaption::label(QStringLiteral("Same switch as the Sales Station's \"Prepare for upload\".")));

    // Holds everything that depends on the checkbox, so showSource() can enable or disable it in
    // one call. The checkbox stays outside, or switching it off would also disable the way to
    // switch it on again.
    m_group = new QWidget;
    auto *group = new QFormLayout(m_group);
    group->setContentsMargins(0, 0, 0, 0);
    form->addRow(m_group);

    auto *source = new QComboBox;
    source->setObjectName(CameraStationSettings::copyToUploadFolderSource.key());
    for (UploadCopySource choice : uploadCopySourcePickerOrder())
        source->addItem(displayTitle(choice), rawValue(choice));
    SettingsBinding::bind(source, defaults, CameraStationSettings::copyToUploadFolderSource);
    group->addRow(QStringLiteral("Destination"), source);

    // The destination areas, one per source in declaration order.
    auto *sets = new QWidget;
    auto *setsLayout = new QFormLayout(sets);
    setsLayout->setContentsMargins(0, 0, 0, 0);
    m_setPicker = new QComboBox;
    m_setPicker->setObjectName(kSetNameKey);
    setsLayout->addRow(QStringLiteral("QUIL set"), m_setPicker);
    m_noSets = SettingsCaption::label(QStringLiteral("No enabled print-to-file sets found in QUIL Processor."));
    setsLayout->addRow(m_noSets);
    // `activated` fires only when the user picks an entry. With currentIndexChanged, clearing and
    // refilling the list in showSetPicker() would write to the setting as well.
    connect(m_setPicker, &QComboBox::activated, this,
            [this](int index) { m_defaults.set(kSetNameKey, m_setPicker->itemData(index).toString()); });

    // Edits the same key that a sync stores its folder under, so both destinations share one path.
    auto *web = new FolderPrefRow(defaults, QStringLiteral("Web Upload"), kWebUploadKey);

    auto *uploader = new QWidget;
    auto *uploaderLayout = new QVBoxLayout(uploader);
    uploaderLayout->setContentsMargins(0, 0, 0, 0);
    auto *uploaderRow = new QHBoxLayout;
    m_uploaderPath = SettingsCaption::label(QString());
    m_uploaderPath->setObjectName(QStringLiteral("uploaderFolder"));
    m_uploaderPath->setWordWrap(false);
    // With its width hint ignored, a long path cannot force the window wider; the label takes what
    // the row leaves it and elideLines() cuts the text to fit.
    m_uploaderPath->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    uploaderRow->addWidget(m_uploaderPath, 1);
    m_syncButton = new QPushButton;
    m_syncButton->setObjectName(QStringLiteral("syncFromUploader"));
    connect(m_syncButton, &QPushButton::clicked, this, &UploadCopySection::syncFromUploader);
    uploaderRow->addWidget(m_syncButton);
    uploaderLayout->addLayout(uploaderRow);
    m_syncLabel = SettingsCaption::label(QString());
    m_syncLabel->setObjectName(QStringLiteral("syncMessage"));
    uploaderLayout->addWidget(m_syncLabel);

    auto *duplicate = SettingsCaption::folded(QStringLiteral(
        "QUIL-Morvanex ▸ Hot Folder ▸ \"Duplicate incoming images to …\" — read at every copy. QUIL also duplicates "
        "incoming stills there."));
    auto *direct = SettingsCaption::folded(QStringLiteral(
        "Into Settings ▸ Uploads ▸ forUpload; QuilVideo sends the movie and its thumbnail itself while \"Uploading\" "
        "is ticked there."));
    // This order must match allUploadCopySources(), because showSource() pairs areas and sources
    // by index; a swapped entry would show the wrong area for a source.
    for (QWidget *content : {static_cast<QWidget *>(sets), static_cast<QWidget *>(web), uploader,
                             static_cast<QWidget *>(duplicate), static_cast<QWidget *>(direct)}) {
        m_areas.append(area(content));
        group->addRow(m_areas.constLast());
    }

    auto *statusRow = new QHBoxLayout;
    m_statusIcon = new QLabel;
    statusRow->addWidget(m_statusIcon);
    m_status = SettingsCaption::label(QString());
    m_status->setObjectName(QStringLiteral("uploadCopyStatus"));
    m_status->setWordWrap(false);
    m_status->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    statusRow->addWidget(m_status, 1);
    m_reveal = new QPushButton(QStringLiteral("Reveal"));
    m_reveal->setObjectName(QStringLiteral("revealUploadCopy"));
    connect(m_reveal, &QPushButton::clicked, this, [this] {
        // The destination's root, not the day's subfolder.
        if (m_revealRoot)
            revealInFinder(*m_revealRoot, true);
    });
    statusRow->addWidget(m_reveal);
    auto *refresh = new QPushButton(QStringLiteral("Refresh"));
    refresh->setObjectName(QStringLiteral("refreshUploadCopy"));
    connect(refresh, &QPushButton::clicked, this, &UploadCopySection::refreshSets);
    statusRow->addWidget(refresh);
    group->addRow(statusRow);

    form->addRow(SettingsCaption::folded(QStringLiteral(
        "The thumbnail carries the upload record (site = the QUIL set's upload site, else rq7; no email). Each file is "
        "written under a hidden temporary name and renamed when complete — movie first, thumbnail last — so the "
        "uploader never sees a partial pair. A QUIL set or the QUIL-Morvanex duplicate folder is used as is, read at "
        "every copy so a change in QUIL is followed; the Web Upload folder (chosen, or synced from Quil-HttpUploader — "
        "Sales uses it too) gets a daily subfolder that changes over when the working day starts (2 AM by default).")));

    // Switching on reloads the sets, which may have changed in the meantime; switching off only
    // needs a redraw.
    SettingsBinding::onChange(this, defaults, CameraStationSettings::enablePrepareForUpload.key(), [this] {
        if (CameraStationSettings::enablePrepareForUpload.read(m_defaults))
            refreshSets();
        else
            showSource();
    });
    // The last sync message is dropped, since it belongs to the source selected before. The
    // uploader branch does not reload the sets itself: finishSync() does that when the request
    // ends.
    SettingsBinding::onChange(this, defaults, CameraStationSettings::copyToUploadFolderSource.key(), [this] {
        m_syncMessage.reset();
        showSource();
        if (currentSource(m_defaults) == UploadCopySource::httpUploaderFolder)
            syncFromUploader();
        else
            refreshSets();
    });
    SettingsBinding::onChange(this, defaults, kSetNameKey, [this] {
        showSetPicker();
        showStatus();
    });
    SettingsBinding::onChange(this, defaults, kWebUploadKey, [this] {
        showSync();
        showStatus();
    });

    // Draws the stored choice with no sets loaded yet. The section is not visible at this point,
    // so showStatus() returns early and the status line stays empty until the first show event.
    showSource();
}

// Loads the sets each time the section is shown by the application, and asks the uploader only if
// the copy is on and that source is selected. Qt marks a widget visible before it sends this
// event, so the status line can be resolved from here.
void UploadCopySection::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimized window is
    // restored; they trigger no reload and no new request.
    if (event->spontaneous())
        return;
    refreshSets();
    if (CameraStationSettings::enablePrepareForUpload.read(m_defaults)
        && currentSource(m_defaults) == UploadCopySource::httpUploaderFolder)
        syncFromUploader();
}

void UploadCopySection::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elideLines();
}

// Cuts from the stored full texts, not from what the labels show, so a label that grows wider gets
// its missing part back. The floor of 40 pixels leaves some text in a label that has little or no
// width yet.
void UploadCopySection::elideLines()
{
    for (auto [label, text] : {std::pair(m_uploaderPath, &m_uploaderPathText), std::pair(m_status, &m_statusText)})
        label->setText(label->fontMetrics().elidedText(*text, Qt::ElideMiddle, std::max(label->width(), 40)));
}

void UploadCopySection::refreshSets()
{
    m_sets = QuilPrintToFileSets::load(QuilPrintToFileSets::CompanionDomains::fromSettings(m_defaults));
    // A stored name is kept even when no loaded set has it.
    if (m_defaults.stringValue(kSetNameKey).isEmpty()) {
        if (const auto name = automaticSetName(m_sets))
            m_defaults.set(kSetNameKey, *name);
    }
    showSource();
}

// Allows one request at a time: a click, a show event or a change of source during a running
// request returns here. The flag is cleared in finishSync().
void UploadCopySection::syncFromUploader()
{
    if (m_syncing)
        return;
    // Set before runSync() is called; if the request ended at once, setting it afterwards would
    // leave the flag on and block each later sync.
    m_syncing = true;
    showSync();
    // Not kept: the request runs to its end even when this section is gone.
    runSync(m_defaults, this, m_request);
}

// Static, with all it needs passed in, because the section may be destroyed while the request is
// waiting. The callable is taken by value and so lives in the coroutine's frame, and the QPointer
// turns null with the section; `defaults` is a plain reference and must stay alive.
QCoro::Task<> UploadCopySection::runSync(UserDefaults &defaults, QPointer<UploadCopySection> section,
                                         FolderRequest request)
{
    QCoro::Task<Outcome> asking = request();
    const Outcome outcome = co_await std::move(asking);
    if (outcome.kind == Outcome::Kind::folder) {
        // The folder is stored before the switch, so whatever reacts to the switch already reads
        // the new path. A successful sync therefore also turns the copy on, even if it was off
        // when the request began.
        defaults.set(kWebUploadKey, outcome.text);
        defaults.set(CameraStationSettings::enablePrepareForUpload.key(), true);
    }
    if (section)
        section->finishSync(syncMessageText(outcome));
}

// Message and flag are set before refreshSets(), whose redraw enables the button again and shows
// the message.
void UploadCopySection::finishSync(const QString &message)
{
    m_syncMessage = message;
    m_syncing = false;
    refreshSets();
}

// Redraws the whole section from the settings. Only the area of the current source stays visible,
// and the choices remain readable but disabled while the copy is off.
void UploadCopySection::showSource()
{
    const UploadCopySource source = currentSource(m_defaults);
    const auto all = allUploadCopySources();
    for (qsizetype i = 0; i < m_areas.size(); ++i)
        m_areas[i]->setVisible(all.value(i) == source);
    m_group->setEnabled(CameraStationSettings::enablePrepareForUpload.read(m_defaults));
    showSetPicker();
    showSync();
    showStatus();
}

void UploadCopySection::showSetPicker()
{
    const QString chosen = m_defaults.stringValue(kSetNameKey);
    m_setPicker->clear();
    for (const auto &[name, label] : setPickerEntries(m_sets, chosen)) {
        if (name.isEmpty() && label.isEmpty())
            m_setPicker->insertSeparator(m_setPicker->count());
        else
            m_setPicker->addItem(label, name);
    }
    // setPickerEntries() adds an entry for an empty or unlisted choice too, so there is one to
    // find here.
    m_setPicker->setCurrentIndex(m_setPicker->findData(chosen));
    m_setPicker->setEnabled(!m_sets.isEmpty());
    m_noSets->setVisible(m_sets.isEmpty());
}

void UploadCopySection::showSync()
{
    m_uploaderPathText = webUploadPath(m_defaults);
    m_uploaderPath->setToolTip(m_uploaderPathText);
    elideLines();
    m_syncButton->setText(syncButtonText(m_syncing));
    m_syncButton->setEnabled(!m_syncing);
    m_syncLabel->setText(syncMessage());
    // Hidden while there is no message, so the empty label takes up no row.
    m_syncLabel->setVisible(m_syncMessage.has_value());
}

void UploadCopySection::showStatus()
{
    // Resolving may make the upload station's folder: only for a section that is shown.
    if (!isVisible())
        return;
    // Resolved for the current moment, because the destination can include a daily subfolder; a
    // line drawn earlier may name the previous one until the next refresh.
    const auto resolution = UploadCopyDestination::resolve(m_defaults, QDateTime::currentDateTime());
    m_statusText = statusText(resolution);
    m_status->setToolTip(m_statusText);
    elideLines();
    const bool ready = resolution.isReady();
    // Cleared when there is no destination, so the Reveal button cannot open a folder from an
    // earlier result.
    m_revealRoot = ready ? std::optional(resolution.destination().root) : std::nullopt;
    m_reveal->setVisible(ready);
    const int size = m_status->fontMetrics().height();
    m_statusIcon->setPixmap(
        style()->standardIcon(ready ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning).pixmap(size, size));
    // Red only while the copy is switched on.
    const bool alarming = !ready && CameraStationSettings::enablePrepareForUpload.read(m_defaults);
    QPalette palette = m_status->palette();
    // The normal colour is set again each time, or the red would remain after the problem is gone.
    // It comes from the section's palette, as the label's own may still hold the red; `this->` is
    // needed because the local variable hides the method.
    palette.setColor(QPalette::WindowText, alarming ? QColor(Qt::red) : this->palette().color(QPalette::PlaceholderText));
    m_status->setPalette(palette);
}

} // namespace quil

