/*
 * Gives a test a working upload station with known preferences. The constructor empties the
 * settings, fills the preferences and only then builds the station from them; stored() reads back
 * what was saved, and queueConfig() shows what the queue runs with.
 */
#pragma once

#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/ManualClock.h>
#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThreadPool>

#include <memory>

namespace quil::test {

// A station over fresh settings and folders and a manual clock; no account
// check, so nothing leaves the machine.
struct StationFixture {
    QTemporaryDir root;
    UserDefaults defaults{QStringLiteral("test.RQ7UploadSections"), UserDefaults::Access::ReadWrite,
                          QStringList{QStringLiteral("QuilRQ7UploadUIKitTests")}};
    ManualClock clock;
    RQ7UploadPrefs prefs;
    // Declared last because it is built from the members above, which have to outlive it.
    std::unique_ptr<RQ7UploadStation> station;

    StationFixture()
    {
        // Removes what an earlier run may have left, before the station can read it.
        defaults.setPersistentDomain({});
        prefs.keyPrefix = QStringLiteral("prefRQ7Upload");
        prefs.defaults = &defaults;
        prefs.defaultAccount = QStringLiteral("factory");
        prefs.defaultLocationID = QStringLiteral("LOC00001");
        prefs.defaultBaseURL = QStringLiteral("https://upload.invalid/");
        prefs.defaultFolderRoot = root.filePath(QStringLiteral("Uploads"));
        RQ7UploadStation::Options options;
        options.clock = &clock;
        station = std::make_unique<RQ7UploadStation>(prefs, QStringLiteral("rq7"), false,
                                                     [](RQ7UploadLogLevel, const QString &) {}, options);
    }
    // The station goes first, then its pool jobs get time to end, then events they posted are
    // delivered while the other members still exist.
    ~StationFixture()
    {
        station.reset();
        QThreadPool::globalInstance()->waitForDone(30000);
        QCoreApplication::processEvents();
    }
    QString stored(RQ7UploadPrefs::Key key) const { return defaults.value(prefs.key(key)).toString(); }
    const RQ7UploadConfig &queueConfig() const { return station->queue().config(); }
};

} // namespace quil::test
