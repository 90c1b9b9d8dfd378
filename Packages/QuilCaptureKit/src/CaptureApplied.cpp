/*
 * Joins what a configuration put in force into one display line, such as "Cam · 1280×720 @ 30 fps
 * · format MJPEG · mic Desk — first warning; second warning".
 */
#include "QuilCaptureKit/CaptureApplied.h"

#include "QuilCaptureKit/FrameRates.h"

namespace quil {

QString CaptureApplied::summary() const
{
    QStringList parts{videoDeviceName};
    if (size) {
        QString sizePart = size->label();
        // The rate is shown only beside a size; without a size it is left out.
        if (frameRate)
            sizePart += QStringLiteral(" @ ") + FrameRates::label(*frameRate) + QStringLiteral(" fps");
        parts.append(sizePart);
    }
    if (formatLabel)
        parts.append(QStringLiteral("format ") + *formatLabel);
    parts.append(audioDeviceName ? QStringLiteral("mic ") + *audioDeviceName : QStringLiteral("NO MICROPHONE"));
    QString line = parts.join(QStringLiteral(" \u00B7 "));
    if (!warnings.isEmpty())
        line += QStringLiteral(" \u2014 ") + warnings.join(QStringLiteral("; "));
    return line;
}

} // namespace quil
