#include "SalesStation/RunSalesWindowInKioskMode.h"

#include <QuilPlatform/UserDefaults.h>

#include <QVariant>

namespace quil {

bool runSalesWindowInKioskMode(const UserDefaults &defaults)
{
    const QVariant stored = defaults.value(QStringLiteral("prefRunSalesWindowInKioskMode"));
    if (stored.typeId() != QMetaType::Bool)
        return true;
    return stored.toBool();
}

} // namespace quil
