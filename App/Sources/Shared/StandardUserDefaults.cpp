#include "Shared/StandardUserDefaults.h"

#include <QuilPlatform/UserDefaults.h>

namespace quil {

UserDefaults &standardUserDefaults()
{
    // Parented to the application so its last save runs before the event loop's objects go.
    static UserDefaults *defaults = new UserDefaults(QStringLiteral("org.quil.QuilVideo"), UserDefaults::Access::ReadWrite,
                                                     QCoreApplication::arguments(), QCoreApplication::instance());
    return *defaults;
}

} // namespace quil
