#pragma once

#include <QString>

#include <optional>

namespace quil::secretservice {

// The desktop's keyring (the freedesktop Secret Service, through libsecret).
// Each secret is an item of the default collection, found by the credential
// folder it stands for and its name. Blocking calls; any thread.

// Whether a Secret Service runs on the session bus now. Never starts one: a
// bare session would otherwise get a keyring that asks for a password.
bool isRunning();

// Each throws PlatformError ("Secret Service") when the service fails.
std::optional<QString> lookup(const QString &folder, const QString &name);
void store(const QString &folder, const QString &name, const QString &value);
void clear(const QString &folder, const QString &name);

} // namespace quil::secretservice
