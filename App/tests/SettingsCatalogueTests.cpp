#include "CameraStation/CameraStationModel.h"
#include "Common/AppPrefs.h"
#include "Common/CameraStationSettings.h"
#include "Common/GeneralSettings.h"
#include "Common/UploadSettings.h"
#include "Settings/CameraSettingsSections.h"
#include "Settings/GeneralSettingsSections.h"
#include "Settings/UploadsSettingsSections.h"
#include "Uploads/UploadsController.h"

#include <QuilPlatform/UserDefaults.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QUuid>

#include <gtest/gtest.h>

#include <functional>

using namespace quil;

namespace {

QString freshDomain()
{
    return QStringLiteral("test.catalogue.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// What may be stored under a key by hand, by an older version or by an import.
const QList<QVariant> kStoredValues{QVariant(),
                                    QVariant(true),
                                    QVariant(false),
                                    QVariant(QStringLiteral("NO")),
                                    QVariant(QStringLiteral("YES")),
                                    QVariant(qlonglong(0)),
                                    QVariant(qlonglong(1)),
                                    QVariant(qlonglong(-3)),
                                    QVariant(qlonglong(45)),
                                    QVariant(7.0),
                                    QVariant(QStringLiteral("30"))};

QString shown(const QVariant &value)
{
    return value.isValid() ? QString::fromLatin1(value.typeName()) + QLatin1Char(' ') + value.toString()
                           : QStringLiteral("missing");
}

void store(UserDefaults &defaults, const QString &key, const QVariant &value)
{
    if (value.isValid())
        defaults.set(key, value);
    else
        defaults.remove(key);
}

} // namespace

// A switch of the settings form shows what the code that reads its key acts
// on, whatever is stored: "NO" as text leaves takes starting by themselves,
// so the box shows them doing so.
TEST(SettingsCatalogue, SwitchesShowWhatTheReadersDo)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsSections form(defaults);
    struct Switch {
        const SettingKey<bool> &setting;
        std::function<bool(const UserDefaults &)> read;
    };
    const Switch switches[] = {
        {CameraStationSettings::autoStartRecording, [](const UserDefaults &d) { return CameraStationModel::autoStartRecording(d); }},
        {CameraStationSettings::removeWorkingMovieWhenProcessed,
         [](const UserDefaults &d) { return CameraStationModel::removeWorkingMovieWhenProcessed(d); }},
        {CameraStationSettings::interfaceWithQuil, [](const UserDefaults &d) { return AppPrefs::interfaceWithQuil(d); }},
        {CameraStationSettings::showVideoStatusWindow,
         [](const UserDefaults &d) { return CameraStationModel::showVideoStatusWindow(d); }},
    };
    for (const Switch &entry : switches) {
        auto *box = form.findChild<QCheckBox *>(entry.setting.key());
        ASSERT_TRUE(box) << entry.setting.key().toStdString();
        for (const QVariant &value : kStoredValues) {
            store(defaults, entry.setting.key(), value);
            EXPECT_EQ(box->isChecked(), entry.read(defaults))
                << entry.setting.key().toStdString() << " stored as " << shown(value).toStdString();
        }
    }
}

TEST(SettingsCatalogue, DayCountsShowWhatTheSweepsKeep)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    CameraSettingsSections camera(defaults);
    UploadsSettingsSections uploads(defaults);
    struct Count {
        QWidget *form;
        const SettingKey<int> &setting;
        std::function<int(const UserDefaults &)> read;
    };
    const Count counts[] = {
        {&camera, CameraStationSettings::keepWorkingFilesDays, [](const UserDefaults &d) { return AppPrefs::keepWorkingFilesDays(d); }},
        {&camera, CameraStationSettings::keepCustomerMovieDays, [](const UserDefaults &d) { return AppPrefs::keepCustomerMovieDays(d); }},
        {&uploads, UploadSettings::deleteDoneAfterDays, [](const UserDefaults &d) { return UploadsController::deleteDoneAfterDays(d); }},
    };
    for (const Count &entry : counts) {
        auto *stepper = entry.form->findChild<QSpinBox *>(entry.setting.key());
        ASSERT_TRUE(stepper) << entry.setting.key().toStdString();
        for (const QVariant &value : kStoredValues) {
            store(defaults, entry.setting.key(), value);
            // The stepper can show no more than its maximum.
            EXPECT_EQ(stepper->value(), std::min(entry.read(defaults), stepper->maximum()))
                << entry.setting.key().toStdString() << " stored as " << shown(value).toStdString();
        }
    }
}

// One default for the startup mode: any number that is no station opens the
// mode picker, and the General page says so instead of showing no choice.
TEST(SettingsCatalogue, StartupModeOtherThanAStationReadsAsThePicker)
{
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    GeneralSettingsSections general(defaults);
    auto *mode = general.findChild<QComboBox *>(QStringLiteral("startupModePicker"));
    ASSERT_TRUE(mode);
    const struct {
        QVariant stored;
        int expected;
    } cases[] = {{QVariant(), GeneralSettings::kNoStation},
                 {QVariant(qlonglong(0)), GeneralSettings::kNoStation},
                 {QVariant(qlonglong(1)), int(AppMode::cameraStation)},
                 {QVariant(qlonglong(2)), int(AppMode::salesStation)},
                 {QVariant(qlonglong(7)), GeneralSettings::kNoStation}};
    for (const auto &entry : cases) {
        store(defaults, GeneralSettings::startupMode.key(), entry.stored);
        EXPECT_EQ(GeneralSettings::startupMode.read(defaults), entry.expected) << shown(entry.stored).toStdString();
        EXPECT_EQ(mode->currentData().toInt(), entry.expected) << shown(entry.stored).toStdString();
    }
}
