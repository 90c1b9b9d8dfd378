#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quil {

// The capture engine's errors. They carry no sentences: hosts show the plain
// form, the case name and for deviceNotFound its payload: deviceNotFound("x").
class CaptureError : public std::exception {
public:
    enum class Kind { DeviceNotFound, NotAuthorized, CannotAddInput, CannotAddOutput, NotConfigured, AlreadyRecording };

    static CaptureError deviceNotFound(const QString &id) { return CaptureError(Kind::DeviceNotFound, id); }
    static CaptureError notAuthorized() { return CaptureError(Kind::NotAuthorized); }
    static CaptureError cannotAddInput() { return CaptureError(Kind::CannotAddInput); }
    static CaptureError cannotAddOutput() { return CaptureError(Kind::CannotAddOutput); }
    static CaptureError notConfigured() { return CaptureError(Kind::NotConfigured); }
    static CaptureError alreadyRecording() { return CaptureError(Kind::AlreadyRecording); }

    Kind kind() const noexcept { return m_kind; }
    // The device ID of deviceNotFound; empty for the other cases.
    const QString &payload() const noexcept { return m_payload; }
    QString text() const { return QString::fromStdString(m_text); }
    const char *what() const noexcept override { return m_text.c_str(); }

    friend bool operator==(const CaptureError &a, const CaptureError &b)
    {
        return a.m_kind == b.m_kind && a.m_payload == b.m_payload;
    }

private:
    explicit CaptureError(Kind kind, QString payload = {});

    Kind m_kind;
    QString m_payload;
    std::string m_text;
};

} // namespace quil
