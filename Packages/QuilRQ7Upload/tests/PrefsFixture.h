#pragma once

#include "QuilRQ7Upload/RQ7UploadPrefs.h"

#include <QuilPlatform/UserDefaults.h>

#include <QStringList>
#include <QTemporaryDir>

namespace quil::test {

// An empty settings domain and the upload settings store over it, with its
// default folders inside a fresh temporary folder.
struct PrefsFixture {
    explicit PrefsFixture(const QString &domain = QStringLiteral("test.RQ7UploadPrefs"))
        : defaults(domain, UserDefaults::Access::ReadWrite, QStringList{QStringLiteral("QuilRQ7UploadTests")})
    {
        defaults.setPersistentDomain({});
        prefs.keyPrefix = QStringLiteral("prefRQ7Upload");
        prefs.defaults = &defaults;
        prefs.defaultAccount = QStringLiteral("factory");
        prefs.defaultLocationID = QStringLiteral("LOC00001");
        prefs.defaultBaseURL = QStringLiteral("https://upload.invalid/");
        prefs.defaultFolderRoot = root.filePath(QStringLiteral("Uploads"));
        prefs.keyPassword = [this] { return keyPassword; };
    }

    void set(RQ7UploadPrefs::Key key, const QVariant &value) { defaults.set(prefs.key(key), value); }

    QTemporaryDir root;
    UserDefaults defaults;
    QString keyPassword;
    RQ7UploadPrefs prefs;
};

} // namespace quil::test
