/*
 * Builds the camera station's settings form and keeps its device, format and retention rows up to
 * date. Plain rows are tied to their setting by a binding; the camera, microphone and format
 * pickers are filled by hand, because their choices depend on the hardware. Showing the form, a
 * hot-plug event, the refresh button or a new camera choice starts a listing, which refreshes the
 * devices and then scans the camera's formats in the background. A change of the movies folder
 * starts a separate background check that decides which clean-up rows are seen. Both coroutines
 * test their token after each wait before touching widgets.
 */
#include "Settings/CameraSettingsSections.h"

#include "Settings/DayStepper.h"
#include "Settings/FolderPrefRow.h"
#include "Settings/MainImagesFolderRows.h"
#include "Settings/QuilSyncButton.h"
#include "Settings/SettingsCaption.h"
#include "Settings/SettingsSection.h"
#include "Settings/UploadCopySection.h"
#include "Common/QuilPrintToFileSets.h"
#include "Common/AppPrefs.h"
#include "Common/ViewfinderPosition.h"
#include "Common/CameraStationSettings.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilCaptureKit/FrameRates.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/CaptureDeviceMonitor.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/CollapsibleDescription.h>

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

namespace {

// Added to the row's text only; the row's data stays the bare stored size, so picking that row
// writes back a clean value.
const QString kNotOffered = QStringLiteral(" (not offered by this camera)");

// The setting's key doubles as the object name, so a control can be found by its setting. The box
// is made without a parent; adding the row gives it to the widget that holds the form.
QCheckBox *addSwitch(QFormLayout *form, UserDefaults &defaults, const QString &title, const SettingKey<bool> &setting)
{
    auto *box = new QCheckBox(title);
    box->setObjectName(setting.key());
    SettingsBinding::bind(box, defaults, setting);
    form->addRow(box);
    return box;
}

QLineEdit *addSeconds(QFormLayout *form, UserDefaults &defaults, const QString &title, const SettingKey<double> &setting)
{
    auto *field = new QLineEdit;
    field->setObjectName(setting.key());
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(70);
    SettingsBinding::bindNumber(field, defaults, setting);
    form->addRow(title, field);
    return field;
}

// Returns only the form, which is all that most callers need; a caller that wants the section box
// itself has to look it up.
QFormLayout *section(QVBoxLayout *layout, UserDefaults &defaults, const QString &title, QWidget *parent,
                     const QString &storageKey = {})
{
    auto *box = new SettingsSection(defaults, title, storageKey, parent);
    layout->addWidget(box);
    return box->form();
}

} // namespace

// The first of each pair is the value stored in the settings, the second the text shown. Changing
// a first value would orphan settings already saved with it.
const QList<std::pair<QString, QString>> &CameraSettingsSections::capturePresets()
{
    static const QList<std::pair<QString, QString>> presets{
        {QStringLiteral("AVCaptureSessionPresetHigh"), QStringLiteral("High (device best)")},
        {QStringLiteral("AVCaptureSessionPreset1280x720"), QStringLiteral("1280 × 720")},
        {QStringLiteral("AVCaptureSessionPreset1920x1080"), QStringLiteral("1920 × 1080")},
        {QStringLiteral("AVCaptureSessionPreset3840x2160"), QStringLiteral("3840 × 2160 (4K)")},
        {QStringLiteral("AVCaptureSessionPresetMedium"), QStringLiteral("Medium")},
    };
    return presets;
}

// 0.0 is not a rate: it is the stored value that stands for the camera's maximum, and it comes
// last, after the common rates.
QList<std::pair<double, QString>> CameraSettingsSections::frameRateChoices()
{
    QList<std::pair<double, QString>> choices;
    for (double rate : FrameRates::common())
        choices.append({rate, FrameRates::label(rate) + QStringLiteral(" fps")});
    choices.append({0.0, QStringLiteral("Camera maximum")});
    return choices;
}

// The path is expanded first so that it can be compared with the companion's roots. Static and
// free of widgets, because the retention check runs it on a background thread.
bool CameraSettingsSections::companionCleansMovies(const QString &mastersPath, const QStringList &roots)
{
    return QuilPrintToFileSets::overlapsAnyRoot(FolderPrefRow::expandedPath(mastersPath), roots);
}

CameraSettingsSections::CameraSettingsSections(UserDefaults &defaults, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_deviceLister(new CaptureController(CameraStationSettings::virtualCapture.read(defaults)
                                               ? CaptureController::VirtualDevices::Listed
                                               : CaptureController::VirtualDevices::Hidden,
                                           Clock::system(), this))
{
    setObjectName(QStringLiteral("cameraSettingsSections"));
    auto *layout = new QVBoxLayout(this);

    QFormLayout *identity = section(layout, defaults, QStringLiteral("Camera — Identity"), this);
    addSwitch(identity, defaults, QStringLiteral("Interface with QUIL system"), CameraStationSettings::interfaceWithQuil);
    addSwitch(identity, defaults, QStringLiteral("Prompt for ID before recording"), CameraStationSettings::promptForIDBeforeRecording);
    addSwitch(identity, defaults, QStringLiteral("Allow barcode scan"), CameraStationSettings::allowBarcodeScan);
    addSwitch(identity, defaults, QStringLiteral("Confirm scanned barcode"), CameraStationSettings::promptToConfirmScan);
    addSwitch(identity, defaults, QStringLiteral("Auto-start recording on QUIL customer ID"), CameraStationSettings::autoStartRecording);

    QFormLayout *recording = section(layout, defaults, QStringLiteral("Camera — Recording"), this);
    addSeconds(recording, defaults, QStringLiteral("Countdown before recording (s)"), CameraStationSettings::delayRecordingSeconds);
    addSeconds(recording, defaults, QStringLiteral("Extra tail after Stop (s)"), CameraStationSettings::additionalRecordingSeconds);
    addSeconds(recording, defaults, QStringLiteral("Nominal clip length (s, thumbnail midpoint)"), CameraStationSettings::recordingTimeLimit);
    addSwitch(recording, defaults, QStringLiteral("Always overwrite existing movie"), CameraStationSettings::alwaysOverwriteIfExists);
    addSwitch(recording, defaults, QStringLiteral("Allow trim after recording"), CameraStationSettings::allowMovieToBeEdited);
    addSwitch(recording, defaults, QStringLiteral("Delete WorkingDirectory Movie When Processed"),
              CameraStationSettings::removeWorkingMovieWhenProcessed);
    auto *keepWorking = new DayStepper(30, QStringLiteral("today only"), QStringLiteral(" more day"));
    keepWorking->setObjectName(CameraStationSettings::keepWorkingFilesDays.key());
    SettingsBinding::bind(keepWorking, defaults, CameraStationSettings::keepWorkingFilesDays);
    recording->addRow(QStringLiteral("Keep working files for"), keepWorking);
    recording->addRow(SettingsCaption::folded(QStringLiteral(
        "At launch and when the working day starts (Camera — Save Movies To, 2 AM by default), recordings left in App "
        "working files from earlier working days are deleted (a 1 AM take belongs to the evening before). A recording "
        "still waiting to be processed — or kept after a crash — is never deleted.")));

    QFormLayout *devices = section(layout, defaults, QStringLiteral("Camera — Devices"), this);
    m_camera = new QComboBox;
    m_camera->setObjectName(CameraStationSettings::desiredCamera.key());
    devices->addRow(QStringLiteral("Camera"), m_camera);
    m_microphone = new QComboBox;
    m_microphone->setObjectName(CameraStationSettings::desiredMicrophone.key());
    devices->addRow(QStringLiteral("Microphone"), m_microphone);
    // No devices are known yet, so each picker starts with "System Default" alone. A stored device
    // matches no row until the first listing has come in.
    fillDevicePicker(m_camera, {}, CameraStationSettings::desiredCamera);
    fillDevicePicker(m_microphone, {}, CameraStationSettings::desiredMicrophone);
    auto *preset = new QComboBox;
    preset->setObjectName(CameraStationSettings::capturePreset.key());
    SettingsBinding::bindPicker(preset, defaults, CameraStationSettings::capturePreset, capturePresets());
    devices->addRow(QStringLiteral("Capture preset"), preset);
    m_format = new QComboBox;
    m_format->setObjectName(CameraStationSettings::captureVideoSize.key());
    // Before the first scan m_formats is empty: the picker offers the preset row and, if a size is
    // stored, that size marked as not offered.
    fillFormatPicker();
    devices->addRow(QStringLiteral("Video format"), m_format);
    auto *rate = new QComboBox;
    rate->setObjectName(CameraStationSettings::captureFrameRate.key());
    SettingsBinding::bindPicker(rate, defaults, CameraStationSettings::captureFrameRate, frameRateChoices());
    devices->addRow(QStringLiteral("Frame rate"), rate);
    auto *refresh = new QPushButton(QStringLiteral("Refresh Devices"));
    refresh->setObjectName(QStringLiteral("refreshDevices"));
    connect(refresh, &QPushButton::clicked, this, &CameraSettingsSections::refreshDevices);
    devices->addRow(refresh);
    devices->addRow(SettingsCaption::folded(QStringLiteral(
        "Device/format changes apply next time the Record tab starts. 29.97 fps matches the old app; the camera maximum "
        "can be 120 fps, which a movie player plays as slow motion.")));
    // A refill replaces the whole list and selects the stored device again, so one that was
    // missing is selected once it is back.
    connect(m_deviceLister, &CaptureController::videoDevicesChanged, this,
            [this] { fillDevicePicker(m_camera, m_deviceLister->videoDevices(), CameraStationSettings::desiredCamera); });
    connect(m_deviceLister, &CaptureController::audioDevicesChanged, this,
            [this] { fillDevicePicker(m_microphone, m_deviceLister->audioDevices(), CameraStationSettings::desiredMicrophone); });
    // activated comes from the user's choice only. currentIndexChanged would also fire while a
    // refill clears the list, and would overwrite the stored device.
    connect(m_camera, &QComboBox::activated, this, [this](int index) {
        m_defaults.set(CameraStationSettings::desiredCamera.key(), m_camera->itemData(index).toString());
    });
    connect(m_microphone, &QComboBox::activated, this, [this](int index) {
        m_defaults.set(CameraStationSettings::desiredMicrophone.key(), m_microphone->itemData(index).toString());
    });
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        m_defaults.set(CameraStationSettings::captureVideoSize.key(), m_format->itemData(index).toString());
    });
    // Also hears the writes made by the three pickers above, so a choice made here and a change
    // made elsewhere take the same path. The refills do not write settings, so this cannot loop.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == CameraStationSettings::desiredCamera.key()) {
            fillDevicePicker(m_camera, m_deviceLister->videoDevices(), CameraStationSettings::desiredCamera);
            refreshDevices(); // another camera offers other formats
        } else if (key == CameraStationSettings::desiredMicrophone.key()) {
            // Formats depend on the camera alone, so a new microphone needs no new scan.
            fillDevicePicker(m_microphone, m_deviceLister->audioDevices(), CameraStationSettings::desiredMicrophone);
        } else if (key == CameraStationSettings::captureVideoSize.key()) {
            fillFormatPicker();
        }
    });

    QFormLayout *status = section(layout, defaults, QStringLiteral("Camera — Status Window"), this);
    status->addRow(SettingsCaption::folded(QStringLiteral(
        "Drag the station window's edges to make it small — its height picks the layout. About as tall as the Video "
        "Status window it drops its title bar and shows just the live picture, a ready dot or red timer, Record/Stop "
        "and ✕ — Compact (drag the picture to move it; Window ▸ Compact, Ctrl+Shift+C, jumps there). About as tall as "
        "a notification it becomes Mini, a strip: a small picture, the timer and ●. Prompts that don't fit a small "
        "window (record another?, customer ID…) pop up on their own on the window's screen. The floating Video Status "
        "window below is separate — keep it, or turn it off when the small station window is enough.")));
    QCheckBox *showStatus = addSwitch(status, defaults, QStringLiteral("Show floating Video Status window"),
                                      CameraStationSettings::showVideoStatusWindow);
    status->addRow(SettingsCaption::label(QStringLiteral("Floats above other apps: mic level, Start/Stop, customer ID.")));
    QCheckBox *viewfinder = addSwitch(status, defaults, QStringLiteral("Show live viewfinder in the status window"),
                                      CameraStationSettings::statusViewfinderShown);
    auto *position = new QComboBox;
    position->setObjectName(CameraStationSettings::statusViewfinderPosition.key());
    // The rows are added before the binding, so that the stored position has a row to be selected
    // in.
    for (ViewfinderPosition choice : allViewfinderPositions())
        position->addItem(rawValue(choice), rawValue(choice));
    SettingsBinding::bind(position, defaults, CameraStationSettings::statusViewfinderPosition);
    status->addRow(QStringLiteral("Viewfinder position"), position);
    // The position row needs both switches on, the viewfinder switch only the first. With the
    // status window off and the viewfinder ticked, both rows are disabled but the tick stays, so
    // turning the window on again brings back the former choice. The widgets are captured by
    // value, since the lambda is called long after the constructor has returned.
    const auto enableViewfinderRows = [showStatus, viewfinder, position] {
        viewfinder->setEnabled(showStatus->isChecked());
        position->setEnabled(showStatus->isChecked() && viewfinder->isChecked());
    };
    // toggled reports changes only, so the state loaded by the bindings has to be applied once by
    // hand.
    enableViewfinderRows();
    connect(showStatus, &QCheckBox::toggled, this, enableViewfinderRows);
    connect(viewfinder, &QCheckBox::toggled, this, enableViewfinderRows);

    QFormLayout *folders = section(layout, defaults, QStringLiteral("Camera — Save Movies To"), this,
                                   QStringLiteral("Camera — Folders"));
    // The section helper gave back only the form, so the box is searched for by object name among
    // the direct children. The text is the title passed above, not the storage key; a new title
    // has to be changed in both places.
    QuilSyncButton::placeIn(findChild<SettingsSection *>(QStringLiteral("Camera — Save Movies To"), Qt::FindDirectChildrenOnly),
                            defaults);
    folders->addRow(new MainImagesFolderRows(defaults, MainImagesFolderRows::Role::save));
    m_keepMovies = new DayStepper(90, QStringLiteral("never"), QStringLiteral(" day"));
    m_keepMovies->setObjectName(CameraStationSettings::keepCustomerMovieDays.key());
    SettingsBinding::bind(m_keepMovies, defaults, CameraStationSettings::keepCustomerMovieDays);
    folders->addRow(QStringLiteral("Delete movie day folders older than"), m_keepMovies);
    m_keepMoviesHelp = SettingsCaption::folded(QStringLiteral(
        "Whole working days, at launch and when the working day starts. A day is kept while one of its movies is still "
        "being processed or waiting in forUpload."));
    folders->addRow(m_keepMoviesHelp);
    m_companionCleans = SettingsCaption::label(QStringLiteral("QUIL-Morvanex handles clean-up of this folder."));
    m_companionCleans->setObjectName(QStringLiteral("companionCleansMovies"));
    folders->addRow(m_companionCleans);
    m_companionCleans->setVisible(false); // until the companion's folders are known
    showRetentionRows();
    // Other keys are ignored, as each check reads the companion's settings files from disk.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == QLatin1String(AppPrefs::kOriginalVideosFolderKey))
            showRetentionRows();
    });

    layout->addWidget(new UploadCopySection(defaults, this));

    QFormLayout *messages = section(layout, defaults, QStringLiteral("Camera — Messages"), this);
    auto *ready = new QLineEdit;
    ready->setObjectName(CameraStationSettings::systemReadyMessage.key());
    SettingsBinding::bind(ready, defaults, CameraStationSettings::systemReadyMessage);
    messages->addRow(QStringLiteral("System-ready message"), ready);
    messages->addRow(SettingsCaption::label(QStringLiteral("Shown big and green on the Record tab while idle.")));
    layout->addStretch();
}

void CameraSettingsSections::showRetentionRows()
{
    // Settled each time the folder changes: the companion cleans up what overlaps its own folders.
    const QString masters = m_defaults.stringValue(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey),
                                                   AppPrefs::defaultFolderPath(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey)));
    // Everything the check needs from the settings is read here, on the main thread, and copied
    // into the lambda; the background part then never touches m_defaults.
    m_retention.start([this, masters, domains = QuilPrintToFileSets::CompanionDomains::fromSettings(m_defaults)](
                          CancelToken token) { return settleRetentionRows(masters, domains, token); });
}

// The parameters are taken by value because the coroutine outlives the call that started it, and
// references would dangle after the first wait. Until the answer is in, the rows stay as they
// were.
QCoro::Task<> CameraSettingsSections::settleRetentionRows(QString masters, QuilPrintToFileSets::CompanionDomains domains,
                                                          CancelToken token)
{
    // The companion's roots come from its settings files, with their links
    // followed: disk work that a slow share would turn into a frozen window.
    QCoro::Task<bool> resolving = runInBackground(
        [masters, domains] { return companionCleansMovies(masters, QuilPrintToFileSets::mainImagesFolderRoots(domains)); });
    const bool companion = co_await std::move(resolving);
    if (token.isCancelled())
        co_return;
    // The stepper's row has a label of its own. Hiding the stepper alone would leave that label
    // standing, so the form hides the whole row.
    auto *form = qobject_cast<QFormLayout *>(m_keepMovies->parentWidget()->layout());
    if (form)
        form->setRowVisible(m_keepMovies, !companion);
    // The captions fill their rows without a label, so hiding the widget is enough. The help and
    // the companion note are opposites: one of them shows once the check is done.
    m_keepMoviesHelp->setVisible(!companion);
    m_companionCleans->setVisible(companion);
}

CameraSettingsSections::~CameraSettingsSections() = default;

void CameraSettingsSections::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    refreshDevices();
    // Devices coming and going are listed again for as long as the form shows.
    if (!m_hotPlug) {
        // Made once per showing: the test above keeps a second show event without a hide between
        // from adding another monitor, and with it double refreshes.
        m_hotPlug = new CaptureDeviceMonitor(this);
        connect(m_hotPlug, &CaptureDeviceMonitor::deviceConnected, this, &CameraSettingsSections::refreshDevices);
        connect(m_hotPlug, &CaptureDeviceMonitor::deviceDisconnected, this, &CameraSettingsSections::refreshDevices);
    }
}

// Deleting the monitor also ends its connections, and the null pointer lets the next show make a
// new one. A listing already under way is not stopped here.
void CameraSettingsSections::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    delete m_hotPlug;
    m_hotPlug = nullptr;
}

// A burst of calls, as when a device is plugged in, does not pile up results: a run that has been
// replaced finds its token cancelled and leaves the pickers alone.
void CameraSettingsSections::refreshDevices()
{
    m_listing.start([this](CancelToken token) { return listDevices(token); });
}

// Works in two steps, devices first and formats second, because the camera to scan may have to be
// taken from the fresh device list. The token is tested after each wait, since the form may have
// gone or a newer listing may have begun.
QCoro::Task<> CameraSettingsSections::listDevices(CancelToken token)
{
    co_await m_deviceLister->refreshDevices();
    if (token.isCancelled())
        co_return;
    // A stored camera wins even when it is not connected; its scan then gives no formats. With
    // none stored the first listed camera is used, and with no cameras at all the value stays
    // empty.
    std::optional<QString> camera;
    if (const QString stored = CameraStationSettings::desiredCamera.read(m_defaults); !stored.isEmpty())
        camera = stored;
    else if (!m_deviceLister->videoDevices().isEmpty())
        camera = m_deviceLister->videoDevices().first().id;
    // Read before the scan starts and captured by value, so the background thread uses neither the
    // settings nor this widget.
    const auto virtualDevices = CameraStationSettings::virtualCapture.read(m_defaults)
        ? CaptureController::VirtualDevices::Listed
        : CaptureController::VirtualDevices::Hidden;
    // The scan opens every camera: off the main thread.
    auto scan = [camera, virtualDevices] {
        // Caught inside the scan, so that a camera unplugged meanwhile ends in an empty format
        // list and not in an exception coming out of the wait below.
        try {
            return CaptureController::availableFormats(camera, virtualDevices);
        } catch (const std::exception &) {
            return QList<CaptureFormatInfo>(); // a camera that is gone offers nothing
        }
    };
    QList<CaptureFormatInfo> formats = co_await runInBackground(std::move(scan));
    if (token.isCancelled())
        co_return;
    // Kept as a member so that a changed video size setting can refill the picker without opening
    // the cameras again.
    m_formats = formatChoices(formats);
    fillFormatPicker();
}

// Reduces the camera's formats to one per size, preferring uncompressed ones, sorted by size.
// Given compressed 1920 × 1080, uncompressed 1920 × 1080 and compressed 1280 × 720, the
// uncompressed one moves to the front, the compressed 1920 × 1080 is dropped as a duplicate, and
// the sort leaves 1280 × 720 compressed, then 1920 × 1080 uncompressed.
QList<CaptureFormatInfo> CameraSettingsSections::formatChoices(const QList<CaptureFormatInfo> &formats)
{
    QList<CaptureFormatInfo> ordered;
    for (const CaptureFormatInfo &format : formats) {
        if (!format.isCompressed())
            ordered.append(format);
    }
    for (const CaptureFormatInfo &format : formats) {
        if (format.isCompressed())
            ordered.append(format);
    }
    // The first format of a size is kept, which is why the uncompressed ones were put in front.
    // Sizes are compared by their stored text, the same value the picker holds as row data, so a
    // stored size matches one row at most.
    QList<CaptureFormatInfo> kept;
    for (const CaptureFormatInfo &format : ordered) {
        const QString size = format.size.storageValue();
        if (std::none_of(kept.begin(), kept.end(), [&](const CaptureFormatInfo &k) { return k.size.storageValue() == size; }))
            kept.append(format);
    }
    // Pairs compare by width, then by height: 1280 × 720 comes before 1280 × 960, and both before
    // 1920 × 1080.
    std::stable_sort(kept.begin(), kept.end(), [](const CaptureFormatInfo &a, const CaptureFormatInfo &b) {
        return std::pair(a.size.width, a.size.height) < std::pair(b.size.width, b.size.height);
    });
    return kept;
}

// Row data is the device's id, not its name, so two devices with the same name stay apart. The
// first row carries an empty id, which is what an unset device matches.
void CameraSettingsSections::fillDevicePicker(QComboBox *picker, const QList<CaptureDeviceInfo> &devices,
                                              const SettingKey<QString> &setting)
{
    picker->clear();
    picker->addItem(QStringLiteral("System Default"), QString());
    for (const CaptureDeviceInfo &device : devices)
        picker->addItem(device.name, device.id);
    // A stored device that is not connected selects no row.
    picker->setCurrentIndex(picker->findData(setting.read(m_defaults)));
}

// Uses the formats of the last finished scan and does no device work, so it can run on the main
// thread at each settings change.
void CameraSettingsSections::fillFormatPicker()
{
    const QString stored = CameraStationSettings::captureVideoSize.read(m_defaults);
    m_format->clear();
    m_format->addItem(QStringLiteral("From capture preset"), QString());
    for (const CaptureFormatInfo &format : m_formats)
        m_format->addItem(format.label(), format.size.storageValue());
    // A stored size stays visible when the camera does not offer it.
    if (!stored.isEmpty() && m_format->findData(stored) < 0)
        m_format->addItem(stored + kNotOffered, stored);
    // Finds a row for a stored size in either case, offered or just added above; with nothing
    // stored it selects the preset row.
    m_format->setCurrentIndex(m_format->findData(stored));
}

} // namespace quil
