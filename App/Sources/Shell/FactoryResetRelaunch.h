#pragma once

#include "Shell/QuitConfirmations.h"

#include <QString>

#include <functional>

namespace quil {

class UserDefaults;

// Reset to factory settings from the settings: the quit question comes first
// (it asks while takes record or process); Keep Running resets nothing.
// Quit Anyway writes the backups, empties the settings and relaunches into the
// mode picker. `failed` gets the description of a backup that couldn't be
// written, in which case nothing was reset. `pending` is the job manager's by
// default. Main thread.
void resetToFactoryAndRelaunch(UserDefaults &defaults, std::function<void(const QString &failure)> failed,
                               const PendingWorkSource &pending = &PendingWork::current);

} // namespace quil
