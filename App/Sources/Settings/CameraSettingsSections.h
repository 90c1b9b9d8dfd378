#pragma once

#include "Common/QuilPrintToFileSets.h"

#include <QuilCaptureKit/CaptureDeviceInfo.h>
#include <QuilCaptureKit/CaptureFormatInfo.h>
#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/SettingKey.h>

#include <QCoro/QCoroTask>
#include <QWidget>

#include <optional>

class QComboBox;
class QLabel;

namespace quil {

class CaptureController;
class CaptureDeviceMonitor;
class CollapsibleDescription;
class DayStepper;
class UserDefaults;

// The Camera Station's settings form: who the customer is, the take's timing,
// the capture devices and format, the Video Status window, where movies are
// saved, the upload copy and the ready message. Every control is bound to its
// key in `defaults` and writes a change at once; nothing here touches a
// running capture session, the model reads the keys when it next needs them.
// Owns a capture controller used only to list devices. Main thread.
class CameraSettingsSections : public QWidget {
    Q_OBJECT
public:

    explicit CameraSettingsSections(UserDefaults &defaults, QWidget *parent = nullptr);
    ~CameraSettingsSections() override;

    CaptureController *deviceLister() const { return m_deviceLister; }

    // The format rows of a camera: for each size the first uncompressed format,
    // a compressed one only for a size without; ordered by width, then height.
    static QList<CaptureFormatInfo> formatChoices(const QList<CaptureFormatInfo> &formats);

    // The capture presets in picker order: stored value, label.
    static const QList<std::pair<QString, QString>> &capturePresets();
    // The offered frame rates ("29.97 fps"), then "Camera maximum" for 0.
    static QList<std::pair<double, QString>> frameRateChoices();
    // The companion cleans up a movies folder that overlaps one of its roots ("~" expanded).
    static bool companionCleansMovies(const QString &mastersPath, const QStringList &roots);

    // Lists the devices again, then the chosen camera's formats.
    void refreshDevices();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    QCoro::Task<> listDevices(CancelToken token);
    void fillDevicePicker(QComboBox *picker, const QList<CaptureDeviceInfo> &devices, const SettingKey<QString> &setting);
    void fillFormatPicker();
    void showRetentionRows();
    QCoro::Task<> settleRetentionRows(QString masters, QuilPrintToFileSets::CompanionDomains domains, CancelToken token);

    UserDefaults &m_defaults;
    CaptureController *m_deviceLister;
    QComboBox *m_camera;
    QComboBox *m_microphone;
    QComboBox *m_format;
    QList<CaptureFormatInfo> m_formats;
    AsyncTask m_listing;
    DayStepper *m_keepMovies;
    CollapsibleDescription *m_keepMoviesHelp;
    QLabel *m_companionCleans;
    CaptureDeviceMonitor *m_hotPlug = nullptr;
    AsyncTask m_retention; // last: cancelled before the rows it settles go
};

} // namespace quil
