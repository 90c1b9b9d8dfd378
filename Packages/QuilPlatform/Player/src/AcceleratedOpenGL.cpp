/*
 * Judges by the names of device nodes alone and opens none of them, so true means "worth trying",
 * not "works".
 */
#include "QuilPlatform/AcceleratedOpenGL.h"

#include <QDir>
#include <QFileInfo>

namespace quil {

bool AcceleratedOpenGL::mayBeAvailable(const QString &devices)
{
    const QDir dri(devices + QStringLiteral("/dri"));
    // QDir::System lets device nodes through, which are not regular files.
    if (!dri.entryList({QStringLiteral("renderD*")}, QDir::System | QDir::Files | QDir::Hidden).isEmpty())
        return true;
    return QFileInfo::exists(devices + QStringLiteral("/nvidiactl"));
}

} // namespace quil
