#pragma once

#include "Settings/LegacyImportRequest.h"
#include "Settings/OwnSettingsRequest.h"
#include "Settings/SettingsFileDevice.h"
#include "Settings/SettingsFileFormat.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace quil {

class UserDefaults;

// A chosen settings file, classified and planned before anything is written,
// and the applying of a plan. Main thread; the device listings block (they
// open every camera node), so a caller that must not wait lists the devices
// in the background and passes them in.
class SettingsFile {
public:
    // The verdict on a chosen file.
    struct FileImport {
        enum class Kind { own, legacy, problem };
        Kind kind = Kind::problem;
        std::optional<OwnSettingsRequest> own;
        std::optional<LegacyImportRequest> legacy;
        QString problem; // a sentence for the user
    };

    // A settings file is small; anything larger is no settings file.
    static constexpr qint64 kLargestFile = 8 * 1024 * 1024;

    static QList<SettingsFileDevice> connectedCameras();
    static QList<SettingsFileDevice> connectedMicrophones();

    // The file as a dictionary with text keys; else nothing, and `problem` says
    // why in a sentence for the user (not a property list, too large, nested too deep).
    static std::optional<QVariantMap> readDictionary(const QString &path, QString &problem);

    // Never throws: an unreadable, foreign or newer file is a problem sentence,
    // and nothing is changed. A known key whose value is out of bounds is
    // refused on its own, with its reason; the rest is planned.
    static FileImport classify(const QString &path, const QList<SettingsFileDevice> &cameras,
                               const QList<SettingsFileDevice> &microphones);
    // classify() of a reset's settings backup, and the rest of what the reset
    // removed: every other key of the all-keys backup beside it (the upload
    // setup, window places, section states) joins the plan, checked like any
    // imported value. The import record is left out: the restore writes its own.
    static FileImport classifyResetBackup(const QString &path, const QList<SettingsFileDevice> &cameras,
                                          const QList<SettingsFileDevice> &microphones);
    static SettingsFileFormat::OwnPlan ownPlan(const QVariantMap &document, bool withRemovals,
                                               const QList<SettingsFileDevice> &cameras,
                                               const QList<SettingsFileDevice> &microphones);
    // Stores and removes, re-applies the appearance and logs under "prefs".
    static void applyOwnPlan(UserDefaults &defaults, const SettingsFileFormat::OwnPlan &plan, const QString &source);

    // The settings document of `defaults` now: only values stored in its own
    // domain, never registered defaults or command-line arguments.
    static QVariantMap currentSettingsDocument(const UserDefaults &defaults, const QList<SettingsFileDevice> &cameras,
                                               const QList<SettingsFileDevice> &microphones,
                                               const QDateTime &savedAt = QDateTime::currentDateTime());
};

} // namespace quil
