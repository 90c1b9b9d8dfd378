#include "CameraStation/RemoveRetiredSingleWindowMode.h"

#include <QuilPlatform/UserDefaults.h>

namespace quil {

void removeRetiredSingleWindowMode(UserDefaults &defaults)
{
    const auto key = QStringLiteral("prefSingleWindowMode");
    // Only the persistent domain can be changed; a "-prefSingleWindowMode"
    // argument is not stored and goes away by itself.
    if (defaults.persistentDomain().contains(key))
        defaults.remove(key);
}

} // namespace quil
