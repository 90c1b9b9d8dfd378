/*
 * Takes a key password from a field into the credential store and lets the station know. The text
 * flows one way: the commit helper calls store(), which empties the field, writes the secret,
 * updates the placeholder and the problem line, records a yes or no in the defaults and has the
 * station apply its prefs. The secret is read back only to learn whether there is one, not to fill
 * the field.
 */
#include "Settings/KeyPasswordRow.h"

#include "Common/SettingRule.h"
#include "Uploads/UploadsController.h"

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilRQ7UploadUIKit/RQ7Caption.h>
#include <QuilRQ7UploadUIKit/RQ7FieldCommit.h>

#include <QFormLayout>
#include <QLineEdit>

#include <exception>

namespace quil {

const SettingKey<bool> KeyPasswordRow::keyPasswordIsSet{"prefRQ7UploadKeyPasswordIsSet", false, &SettingRule::boolean};

KeyPasswordRow::KeyPasswordRow(UserDefaults &defaults, RQ7UploadStation &station, CredentialStore credentials,
                               QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_station(station)
    , m_credentials(std::move(credentials))
    , m_field(new QLineEdit(this))
    , m_problem(new RQ7Caption(QString(), this, RQ7Tint::Red))
{
    auto *form = new QFormLayout(this);
    form->setContentsMargins(0, 0, 0, 0);
    m_field->setObjectName(QStringLiteral("keyPassword"));
    m_field->setEchoMode(QLineEdit::Password);
    m_field->setInputMethodHints(Qt::ImhHiddenText | Qt::ImhSensitiveData | Qt::ImhNoPredictiveText);
    m_field->setAccessibleName(QStringLiteral("Key password"));
    form->addRow(QStringLiteral("Key password"), m_field);
    form->addRow(m_problem);
    // A bare session has no keyring: say where the password is kept instead.
    m_keptInFile = new RQ7Caption(fileKeepingNotice(), this);
    m_keptInFile->setObjectName(QStringLiteral("keyPasswordKeptInFile"));
    m_keptInFile->setVisible(m_credentials.keeper() == CredentialStore::Keeper::File);
    form->addRow(m_keptInFile);
    // A pause in typing never stores a half-typed secret; an empty field keeps the one stored.
    m_commit = new RQ7FieldCommit(
        m_field, QString(), RQ7FieldCommit::Settle::Never, [this](const QString &text) { store(text); },
        Clock::system());
    // Sets the first placeholder and hides the problem line, which is still empty.
    refresh();
}

QString KeyPasswordRow::fileKeepingNotice()
{
    return QStringLiteral("No keyring runs in this session: the key password is kept in a file only this user can read.");
}

QString KeyPasswordRow::placeholder(bool isSet)
{
    return isSet ? QStringLiteral("set \u2014 type a new one to replace it") : QStringLiteral("not set");
}

void KeyPasswordRow::store(const QString &password)
{
    // Cleared before the write, so the typed secret does not stay in the field even if storing
    // fails.
    m_field->clear();
    // Keeps the helper's committed text equal to the emptied field.
    m_commit->setCommitted(QString());
    // An empty commit ends here, so the flag and the station are left alone as well.
    if (password.isEmpty())
        return;
    try {
        m_credentials.setSecret(QString::fromLatin1(UploadsController::kKeyPasswordSecret), password);
        m_problem->clear();
    } catch (const std::exception &error) {
        // The reason names the file, never the secret.
        m_problem->setText(QStringLiteral("The key password could not be kept: ") + QString::fromUtf8(error.what()));
    }
    refresh();
    // Taken from the store, not from the outcome of the write: if a replacement fails and the old
    // password is still there, the flag stays true.
    m_defaults.set(keyPasswordIsSet.key(), m_credentials.secret(
                       QString::fromLatin1(UploadsController::kKeyPasswordSecret)).has_value());
    // Comes last, so that the secret and the flag are in place when the station applies its prefs.
    m_station.applyPrefs();
}

void KeyPasswordRow::refresh()
{
    const bool isSet = m_credentials.secret(QString::fromLatin1(UploadsController::kKeyPasswordSecret)).has_value();
    m_field->setPlaceholderText(placeholder(isSet));
    m_problem->setVisible(!m_problem->text().isEmpty());
}

} // namespace quil
