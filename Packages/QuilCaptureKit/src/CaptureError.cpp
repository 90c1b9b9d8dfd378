/*
 * Turns an error kind into the text of the error, built once in the constructor and kept as a
 * std::string; a missing device also shows its payload, as in deviceNotFound("cam1").
 */
#include "QuilCaptureKit/CaptureError.h"

namespace quil {

namespace {

const char *caseName(CaptureError::Kind kind)
{
    switch (kind) {
    case CaptureError::Kind::DeviceNotFound:
        return "deviceNotFound";
    case CaptureError::Kind::NotAuthorized:
        return "notAuthorized";
    case CaptureError::Kind::CannotAddInput:
        return "cannotAddInput";
    case CaptureError::Kind::CannotAddOutput:
        return "cannotAddOutput";
    case CaptureError::Kind::NotConfigured:
        return "notConfigured";
    case CaptureError::Kind::AlreadyRecording:
        return "alreadyRecording";
    }
    // Reached by a kind with no case above; without a default label, compilers can warn about an
    // enumerator left out.
    return "unknown";
}

} // namespace

CaptureError::CaptureError(Kind kind, QString payload) : m_kind(kind), m_payload(std::move(payload))
{
    QString text = QString::fromLatin1(caseName(kind));
    // Read from m_payload, since the parameter has already been moved from.
    if (kind == Kind::DeviceNotFound)
        text += QStringLiteral("(\"") + m_payload + QStringLiteral("\")");
    m_text = text.toStdString();
}

} // namespace quil
