#include "Settings/CameraSettingsSections.h"

#include "Settings/DayStepper.h"
#include "Common/AppPrefs.h"
#include "Uploads/UploadCopySource.h"
#include "Common/ViewfinderPosition.h"
#include "Common/CameraStationSettings.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilCaptureKit/FrameRates.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

namespace {

const QString kNotOffered = QStringLiteral(" (not offered by this camera)");

QCheckBox *addSwitch(QFormLayout *form, UserDefaults &defaults, const QString &title, const SettingKey<bool> &setting)
{
    auto *box = new QCheckBox(title);
    box->setObjectName(setting.key());
    SettingsBinding::bind(box, defaults, setting);
    form->addRow(box);
    return box;
}

QDoubleSpinBox *addSeconds(QFormLayout *form, UserDefaults &defaults, const QString &title, const SettingKey<double> &setting)
{
    auto *field = new QDoubleSpinBox;
    field->setObjectName(setting.key());
    field->setRange(0, 3600);
    field->setDecimals(2);
    field->setAlignment(Qt::AlignRight);
    field->setFixedWidth(90);
    SettingsBinding::bind(field, defaults, setting);
    form->addRow(title, field);
    return field;
}

QLabel *caption(const QString &text)
{
    auto *label = new QLabel(text);
    label->setWordWrap(true);
    label->setForegroundRole(QPalette::PlaceholderText);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() * 0.85);
    label->setFont(font);
    return label;
}

QFormLayout *section(QVBoxLayout *layout, const QString &title, QWidget *parent)
{
    // A group title shows an "&" as it is, never as a shortcut letter.
    auto *box = new QGroupBox(QString(title).replace(QLatin1Char('&'), QStringLiteral("&&")), parent);
    box->setObjectName(title);
    layout->addWidget(box);
    return new QFormLayout(box);
}

} // namespace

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

    QFormLayout *identity = section(layout, QStringLiteral("Camera — Identity"), this);
    addSwitch(identity, defaults, QStringLiteral("Interface with QUIL system"), CameraStationSettings::interfaceWithQuil);
    addSwitch(identity, defaults, QStringLiteral("Prompt for ID before recording"), CameraStationSettings::promptForIDBeforeRecording);
    addSwitch(identity, defaults, QStringLiteral("Allow barcode scan"), CameraStationSettings::allowBarcodeScan);
    addSwitch(identity, defaults, QStringLiteral("Confirm scanned barcode"), CameraStationSettings::promptToConfirmScan);
    addSwitch(identity, defaults, QStringLiteral("Auto-start recording on QUIL customer ID"), CameraStationSettings::autoStartRecording);

    QFormLayout *recording = section(layout, QStringLiteral("Camera — Recording"), this);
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
    recording->addRow(caption(QStringLiteral(
        "At launch and when the working day starts (Camera — Save Movies To, 2 AM by default), recordings left in App "
        "working files from earlier working days are deleted (a 1 AM take belongs to the evening before). A recording "
        "still waiting to be processed — or kept after a crash — is never deleted.")));

    QFormLayout *devices = section(layout, QStringLiteral("Camera — Devices"), this);
    m_camera = new QComboBox;
    m_camera->setObjectName(CameraStationSettings::desiredCamera.key());
    devices->addRow(QStringLiteral("Camera"), m_camera);
    m_microphone = new QComboBox;
    m_microphone->setObjectName(CameraStationSettings::desiredMicrophone.key());
    devices->addRow(QStringLiteral("Microphone"), m_microphone);
    fillDevicePicker(m_camera, {}, CameraStationSettings::desiredCamera);
    fillDevicePicker(m_microphone, {}, CameraStationSettings::desiredMicrophone);
    auto *preset = new QComboBox;
    preset->setObjectName(CameraStationSettings::capturePreset.key());
    const std::pair<const char *, QString> presets[] = {
        {"AVCaptureSessionPresetHigh", QStringLiteral("High (device best)")},
        {"AVCaptureSessionPreset1280x720", QStringLiteral("1280 × 720")},
        {"AVCaptureSessionPreset1920x1080", QStringLiteral("1920 × 1080")},
        {"AVCaptureSessionPreset3840x2160", QStringLiteral("3840 × 2160 (4K)")},
        {"AVCaptureSessionPresetMedium", QStringLiteral("Medium")},
    };
    for (const auto &[raw, label] : presets)
        preset->addItem(label, QString::fromLatin1(raw));
    SettingsBinding::bind(preset, defaults, CameraStationSettings::capturePreset);
    devices->addRow(QStringLiteral("Capture preset"), preset);
    m_format = new QComboBox;
    m_format->setObjectName(CameraStationSettings::captureVideoSize.key());
    fillFormatPicker();
    devices->addRow(QStringLiteral("Video format"), m_format);
    auto *rate = new QDoubleSpinBox;
    rate->setObjectName(CameraStationSettings::captureFrameRate.key());
    rate->setRange(0, 240);
    rate->setDecimals(3);
    rate->setSuffix(QStringLiteral(" fps"));
    rate->setSpecialValueText(QStringLiteral("Camera maximum"));
    SettingsBinding::bind(rate, defaults, CameraStationSettings::captureFrameRate);
    devices->addRow(QStringLiteral("Frame rate"), rate);
    auto *refresh = new QPushButton(QStringLiteral("Refresh Devices"));
    refresh->setObjectName(QStringLiteral("refreshDevices"));
    connect(refresh, &QPushButton::clicked, this, &CameraSettingsSections::refreshDevices);
    devices->addRow(refresh);
    devices->addRow(caption(QStringLiteral(
        "Device/format changes apply next time the Record tab starts. 29.97 fps matches the old app; the camera maximum "
        "can be 120 fps, which QuickTime plays as slow motion.")));
    connect(m_deviceLister, &CaptureController::videoDevicesChanged, this,
            [this] { fillDevicePicker(m_camera, m_deviceLister->videoDevices(), CameraStationSettings::desiredCamera); });
    connect(m_deviceLister, &CaptureController::audioDevicesChanged, this,
            [this] { fillDevicePicker(m_microphone, m_deviceLister->audioDevices(), CameraStationSettings::desiredMicrophone); });
    connect(m_camera, &QComboBox::activated, this, [this](int index) {
        m_defaults.set(CameraStationSettings::desiredCamera.key(), m_camera->itemData(index).toString());
    });
    connect(m_microphone, &QComboBox::activated, this, [this](int index) {
        m_defaults.set(CameraStationSettings::desiredMicrophone.key(), m_microphone->itemData(index).toString());
    });
    connect(m_format, &QComboBox::activated, this, [this](int index) {
        m_defaults.set(CameraStationSettings::captureVideoSize.key(), m_format->itemData(index).toString());
    });
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == CameraStationSettings::desiredCamera.key()) {
            fillDevicePicker(m_camera, m_deviceLister->videoDevices(), CameraStationSettings::desiredCamera);
            refreshDevices(); // another camera offers other formats
        } else if (key == CameraStationSettings::desiredMicrophone.key()) {
            fillDevicePicker(m_microphone, m_deviceLister->audioDevices(), CameraStationSettings::desiredMicrophone);
        } else if (key == CameraStationSettings::captureVideoSize.key()) {
            fillFormatPicker();
        }
    });

    QFormLayout *status = section(layout, QStringLiteral("Camera — Status Window"), this);
    status->addRow(caption(QStringLiteral(
        "Drag the station window's edges to make it small — its height picks the layout. About as tall as the Video "
        "Status window it drops its title bar and shows just the live picture, a ready dot or red timer, Record/Stop "
        "and ✕ — Compact. About as tall as a notification it becomes Mini, a strip: a small picture, the timer and ●. "
        "Prompts that don't fit a small window (record another?, customer ID…) pop up on their own on the window's "
        "screen. The floating Video Status window below is separate — keep it, or turn it off when the small station "
        "window is enough.")));
    QCheckBox *showStatus = addSwitch(status, defaults, QStringLiteral("Show floating Video Status window"),
                                      CameraStationSettings::showVideoStatusWindow);
    status->addRow(caption(QStringLiteral("Floats above other apps: mic level, Start/Stop, customer ID.")));
    QCheckBox *viewfinder = addSwitch(status, defaults, QStringLiteral("Show live viewfinder in the status window"),
                                      CameraStationSettings::statusViewfinderShown);
    auto *position = new QComboBox;
    position->setObjectName(CameraStationSettings::statusViewfinderPosition.key());
    for (ViewfinderPosition choice : allViewfinderPositions())
        position->addItem(rawValue(choice), rawValue(choice));
    SettingsBinding::bind(position, defaults, CameraStationSettings::statusViewfinderPosition);
    status->addRow(QStringLiteral("Viewfinder position"), position);
    const auto enableViewfinderRows = [showStatus, viewfinder, position] {
        viewfinder->setEnabled(showStatus->isChecked());
        position->setEnabled(showStatus->isChecked() && viewfinder->isChecked());
    };
    enableViewfinderRows();
    connect(showStatus, &QCheckBox::toggled, this, enableViewfinderRows);
    connect(viewfinder, &QCheckBox::toggled, this, enableViewfinderRows);

    QFormLayout *folders = section(layout, QStringLiteral("Camera — Save Movies To"), this);
    auto *masters = new QLineEdit;
    masters->setObjectName(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey));
    SettingsBinding::bind(masters, defaults, QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey),
                          AppPrefs::defaultFolderPath(QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey)));
    folders->addRow(QStringLiteral("Main Images Folder"), masters);
    auto *keepMovies = new DayStepper(90, QStringLiteral("never"), QStringLiteral(" day"));
    keepMovies->setObjectName(CameraStationSettings::keepCustomerMovieDays.key());
    SettingsBinding::bind(keepMovies, defaults, CameraStationSettings::keepCustomerMovieDays);
    folders->addRow(QStringLiteral("Delete movie day folders older than"), keepMovies);
    folders->addRow(caption(QStringLiteral(
        "Whole working days, at launch and when the working day starts. A day is kept while one of its movies is still "
        "being processed or waiting in forUpload.")));

    QFormLayout *upload = section(layout, QStringLiteral("Camera — Prepare for Upload"), this);
    addSwitch(upload, defaults, QStringLiteral("Prepare movies for upload"), CameraStationSettings::enablePrepareForUpload);
    auto *source = new QComboBox;
    source->setObjectName(CameraStationSettings::copyToUploadFolderSource.key());
    for (UploadCopySource choice : uploadCopySourcePickerOrder())
        source->addItem(displayTitle(choice), rawValue(choice));
    SettingsBinding::bind(source, defaults, CameraStationSettings::copyToUploadFolderSource);
    upload->addRow(QStringLiteral("Copy to"), source);

    QFormLayout *messages = section(layout, QStringLiteral("Camera — Messages"), this);
    auto *ready = new QLineEdit;
    ready->setObjectName(CameraStationSettings::systemReadyMessage.key());
    SettingsBinding::bind(ready, defaults, CameraStationSettings::systemReadyMessage);
    messages->addRow(QStringLiteral("System-ready message"), ready);
    messages->addRow(caption(QStringLiteral("Shown big and green on the Record tab while idle.")));
    layout->addStretch();
}

CameraSettingsSections::~CameraSettingsSections() = default;

void CameraSettingsSections::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!m_listedOnce) {
        m_listedOnce = true;
        refreshDevices();
    }
}

void CameraSettingsSections::refreshDevices()
{
    m_listing.start([this](CancelToken token) { return listDevices(token); });
}

QCoro::Task<> CameraSettingsSections::listDevices(CancelToken token)
{
    co_await m_deviceLister->refreshDevices();
    if (token.isCancelled())
        co_return;
    std::optional<QString> camera;
    if (const QString stored = CameraStationSettings::desiredCamera.read(m_defaults); !stored.isEmpty())
        camera = stored;
    else if (!m_deviceLister->videoDevices().isEmpty())
        camera = m_deviceLister->videoDevices().first().id;
    const auto virtualDevices = CameraStationSettings::virtualCapture.read(m_defaults)
        ? CaptureController::VirtualDevices::Listed
        : CaptureController::VirtualDevices::Hidden;
    // The scan opens every camera: off the main thread.
    auto scan = [camera, virtualDevices] {
        try {
            return CaptureController::availableFormats(camera, virtualDevices);
        } catch (const std::exception &) {
            return QList<CaptureFormatInfo>(); // a camera that is gone offers nothing
        }
    };
    QList<CaptureFormatInfo> formats = co_await runInBackground(std::move(scan));
    if (token.isCancelled())
        co_return;
    m_formats = formatChoices(formats);
    fillFormatPicker();
}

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
    QList<CaptureFormatInfo> kept;
    for (const CaptureFormatInfo &format : ordered) {
        const QString size = format.size.storageValue();
        if (std::none_of(kept.begin(), kept.end(), [&](const CaptureFormatInfo &k) { return k.size.storageValue() == size; }))
            kept.append(format);
    }
    std::stable_sort(kept.begin(), kept.end(), [](const CaptureFormatInfo &a, const CaptureFormatInfo &b) {
        return std::pair(a.size.width, a.size.height) < std::pair(b.size.width, b.size.height);
    });
    return kept;
}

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
    m_format->setCurrentIndex(m_format->findData(stored));
}

} // namespace quil
