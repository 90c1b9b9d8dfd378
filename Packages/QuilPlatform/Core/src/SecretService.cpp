/*
 * Reads, writes and deletes text secrets in the desktop keyring through libsecret's blocking
 * calls. The lookup, store and clear functions pass folder and name as UTF-8 attributes of one
 * shared schema, so what store writes is found again by the same pair. An error libsecret reports
 * goes through throwIfFailed and leaves as a PlatformError. The isRunning check stands apart: it
 * asks only the session bus and touches no item.
 */
#include "SecretService.h"

#include "QuilPlatform/PlatformError.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>

#include <libsecret/secret.h>

#include <memory>

namespace quil::secretservice {

namespace {

struct ErrorFree {
    void operator()(GError *error) const { g_error_free(error); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct PasswordFree {
    void operator()(gchar *password) const { secret_password_free(password); }
};
using PasswordPtr = std::unique_ptr<gchar, PasswordFree>;

// Without SECRET_SCHEMA_DONT_MATCH_NAME, libsecret matches the schema name as well as the
// attributes, so renaming it would leave items already stored unfound. The null name ends the
// attribute list.
const SecretSchema *schema()
{
    static const SecretSchema kSchema = {
        "org.quil.QuilVideo.Credential",
        SECRET_SCHEMA_NONE,
        {
            {"folder", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {"name", SECRET_SCHEMA_ATTRIBUTE_STRING},
            {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
        },
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &kSchema;
}

// Takes ownership of `raw`; null means success. The message is copied into the exception before
// unwinding frees the error.
void throwIfFailed(GError *raw, const char *action)
{
    ErrorPtr error(raw);
    if (error)
        throw PlatformError(QStringLiteral("Secret Service"), error->code,
                            QString::fromLatin1(action) + QStringLiteral(": ") + QString::fromUtf8(error->message));
}

} // namespace

bool isRunning()
{
    const QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    return bus.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.secrets")).value();
}

std::optional<QString> lookup(const QString &folder, const QString &name)
{
    const QByteArray folderText = folder.toUtf8();
    const QByteArray nameText = name.toUtf8();
    GError *error = nullptr;
    PasswordPtr found(secret_password_lookup_sync(schema(), nullptr, &error, "folder", folderText.constData(), "name",
                                                  nameText.constData(), nullptr));
    throwIfFailed(error, "look up");
    // An empty secret counts as absent: after storing "", a lookup gives nullopt.
    if (!found || !*found)
        return std::nullopt;
    return QString::fromUtf8(found.get());
}

void store(const QString &folder, const QString &name, const QString &value)
{
    const QByteArray folderText = folder.toUtf8();
    const QByteArray nameText = name.toUtf8();
    const QByteArray label = QStringLiteral("QuilVideo: %1").arg(name).toUtf8();
    const QByteArray secret = value.toUtf8();
    GError *error = nullptr;
    // An item with the same folder and name is updated, not duplicated.
    const gboolean stored =
        secret_password_store_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), secret.constData(), nullptr,
                                   &error, "folder", folderText.constData(), "name", nameText.constData(), nullptr);
    throwIfFailed(error, "store");
    if (!stored)
        throw PlatformError(QStringLiteral("Secret Service"), 0, QStringLiteral("store: refused"));
}

void clear(const QString &folder, const QString &name)
{
    const QByteArray folderText = folder.toUtf8();
    const QByteArray nameText = name.toUtf8();
    GError *error = nullptr;
    secret_password_clear_sync(schema(), nullptr, &error, "folder", folderText.constData(), "name",
                               nameText.constData(), nullptr);
    // The call's result is ignored because it is also false when nothing matched, so clearing an
    // absent secret succeeds.
    throwIfFailed(error, "clear");
}

} // namespace quil::secretservice
