#pragma once

#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/SettingKey.h>

#include <QWidget>

class QLineEdit;

namespace quil {

class RQ7Caption;
class RQ7FieldCommit;
class RQ7UploadStation;
class UserDefaults;

// The upload service's key password: typed into a password field that never
// shows the stored one, kept only in the credential store when committed
// (Enter or leaving the field), and applied to the station. The settings say
// only whether one is set; a line says so where no keyring runs and the
// password is kept in a private file instead. Main thread.
class KeyPasswordRow : public QWidget {
    Q_OBJECT

public:
    KeyPasswordRow(UserDefaults &defaults, RQ7UploadStation &station, CredentialStore credentials,
                   QWidget *parent = nullptr);

    // Whether a key password is kept; the password itself lives only in the credential store.
    static const SettingKey<bool> keyPasswordIsSet;

    static QString placeholder(bool isSet);
    // The line shown where no keyring (Secret Service) runs.
    static QString fileKeepingNotice();

    QLineEdit *field() const { return m_field; }

private:
    void store(const QString &password);
    void refresh();

    UserDefaults &m_defaults;
    RQ7UploadStation &m_station;
    CredentialStore m_credentials;
    QLineEdit *m_field;
    RQ7FieldCommit *m_commit;
    RQ7Caption *m_problem;
    RQ7Caption *m_keptInFile;
};

} // namespace quil
