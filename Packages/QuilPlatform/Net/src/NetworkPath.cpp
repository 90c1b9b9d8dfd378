/*
 * Looks only at the interfaces in use, not at those merely available.
 */
#include "QuilPlatform/NetworkPath.h"

namespace quil {

bool NetworkPath::usesInterfaceType(NetworkInterface::Type type) const
{
    for (const NetworkInterface &used : usedInterfaces) {
        if (used.type == type)
            return true;
    }
    return false;
}

} // namespace quil
