// A Sales Station model over temporary folders, its own settings domain, the
// test's own session bus, a manual clock and the built-in composing engine.
#pragma once

#include "SalesStation/SalesStationModel.h"
#include "Common/AppPrefs.h"
#include "Common/EncoderCheck.h"

#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/MediaFixtures.h>
#include <QuilTestSupport/WaitFor.h>

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>

namespace quil::test {

struct SalesFixture {
    QTemporaryDir dir;
    QString root = dir.path();
    QString masters = root + QStringLiteral("/Masters");
    QString content = root + QStringLiteral("/Content");
    QString webUpload = root + QStringLiteral("/WebUpload");
    QString burn = root + QStringLiteral("/ToBeBurned");
    // 2026-01-15 10:00: working day and calendar day "20260115".
    ManualClock clock;
    QString day = QStringLiteral("20260115");
    UserDefaults defaults{QStringLiteral("test.sales.") + QUuid::createUuid().toString(QUuid::Id128),
                          UserDefaults::Access::ReadWrite, {}};
    EncoderCheck encoderCheck{[] { return std::optional<EncoderCheck::Problem>(); }};
    std::unique_ptr<SalesStationModel> model;

    SalesFixture()
    {
        for (const QString &folder : {masters, content, webUpload, burn})
            QDir().mkpath(folder);
        set("prefOriginalVideosFolder", masters);
        set("prefMasterDvdFolderFolder", content);
        set("prefForWebUploadFolder", webUpload);
        set("prefToBeBurnedFolder", burn);
        set("prefPipelineMode", QStringLiteral("avfoundation"));
        model = std::make_unique<SalesStationModel>(setup());
    }

    ~SalesFixture()
    {
        if (model) {
            waitFor([&] { return !model->isProcessing(); }, 60s);
            model->stop();
            model.reset();
        }
        // What the model's end cancelled resumes and ends in the next turns.
        for (int turn = 0; turn < 3; ++turn)
            QCoreApplication::processEvents();
        for (const char *name : {"Trimmed", "Recording"})
            QDir(AppPrefs::appSubfolder(QString::fromLatin1(name))).removeRecursively();
    }

    SalesStationModel::Setup setup()
    {
        SalesStationModel::Setup s;
        s.defaults = &defaults;
        s.clock = &clock;
        s.encoderCheck = &encoderCheck;
        s.audio = MoviePlayer::AudioOutput::None;
        return s;
    }

    void set(const char *key, const QVariant &value) { defaults.set(QString::fromLatin1(key), value); }

    QString dayFolder() const { return masters + QLatin1Char('/') + day; }

    // A small movie in the working day's folder (or `folder`).
    QString makeMovie(const QString &name, const QString &folder = {}, double seconds = 1) const
    {
        return MediaFixtures::makeMovie(folder.isEmpty() ? dayFolder() : folder, name,
                                        MovieRecipe::sized(160, 120, seconds));
    }

    static QString recordingFolder() { return AppPrefs::appSubfolder(QStringLiteral("Recording")); }
    // Not created here, so a test can tell whether it exists.
    static QString trimmedFolder() { return AppPrefs::appSubfolder(QStringLiteral("Trimmed"), AppPrefs::Create::No); }

    // Searches for `code` as typed and waits for the search to end.
    void searchFor(const QString &code)
    {
        model->setSearchText(code);
        await(model->search());
    }

    // Waits until a purchase started has ended.
    bool purchased()
    {
        return waitFor([&] { return !model->isProcessing(); }, 90s) &&
               !model->statusText().startsWith(QStringLiteral("Processing"));
    }
};

} // namespace quil::test
