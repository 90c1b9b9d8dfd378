#pragma once

#include <QString>

namespace quil {

// Turns typed or scanned text into a customer code, for both stations: keys
// and control characters that a keyboard-wedge scanner sends are dropped, the
// text is trimmed, and text with a "/" (a URL read from a printed code) gives
// its last path piece reduced to ASCII letters and digits. No state; the only
// side effect is a log line under "scan". Any thread may call it.
QString normalizedScannedCode(const QString &text);

// The steps of normalizedScannedCode, public for their own tests.
// Every scalar but U+F700...U+F8FF (function and arrow keys as characters)
// and the control and format characters (Cc, Cf).
QString droppingKeyAndControlScalars(const QString &text);
// The last path piece (after a scheme's host, without query and fragment),
// percent-decoded when that is valid, with only ASCII letters and digits kept.
QString extractingCodeFromURL(const QString &text);

} // namespace quil
