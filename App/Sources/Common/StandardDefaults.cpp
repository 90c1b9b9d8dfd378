#include "Common/StandardDefaults.h"

#include <QuilPlatform/UserDefaults.h>

#include <QCoreApplication>
#include <QPointer>

namespace quil {

UserDefaults &StandardDefaults::shared()
{
    // Held weakly: the application object deletes it at exit, and a later call
    // (after the application is gone) makes a fresh one rather than dangling.
    static QPointer<UserDefaults> defaults;
    if (!defaults)
        defaults = new UserDefaults(QString::fromLatin1(kDomain), UserDefaults::Access::ReadWrite,
                                    QCoreApplication::arguments(), QCoreApplication::instance());
    return *defaults;
}

} // namespace quil
