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

class CredentialStore;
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

    // Never throws: an unreadable, foreign, newer or refused file is a problem
    // sentence, and nothing is changed.
    static FileImport classify(const QString &path, const QList<SettingsFileDevice> &cameras,
                               const QList<SettingsFileDevice> &microphones);
    static SettingsFileFormat::OwnPlan ownPlan(const QVariantMap &document, bool withRemovals,
                                               const QList<SettingsFileDevice> &cameras,
                                               const QList<SettingsFileDevice> &microphones);
    // Stores and removes, re-applies the appearance and logs under "prefs".
    static void applyOwnPlan(UserDefaults &defaults, const SettingsFileFormat::OwnPlan &plan, const QString &source);
    // Keeps an imported key password in `credentials`; the settings learn only that one is set.
    static void applyKeyPassword(UserDefaults &defaults, const CredentialStore &credentials, const QString &password);

    // The settings document of `defaults` now: only values stored in its own
    // domain, never registered defaults or command-line arguments.
    static QVariantMap currentSettingsDocument(const UserDefaults &defaults, const QList<SettingsFileDevice> &cameras,
                                               const QList<SettingsFileDevice> &microphones,
                                               const QDateTime &savedAt = QDateTime::currentDateTime());
};

} // namespace quil
