#pragma once

#include <QString>

#include <exception>
#include <string>

namespace quil {

// Why one upload was not accepted. description() is the text the queue shows
// in the row and logs; httpStatus() keeps the status of a refused request so
// that an owner tells a refused account (401, 403) from the status alone,
// never from text a file name or a server message could carry.
class RQ7UploadError : public std::exception {
public:
    enum class Kind { Io, Http, Server, Transport };

    static RQ7UploadError io(QString text) { return {Kind::Io, std::move(text), 0}; }
    static RQ7UploadError http(int status) { return {Kind::Http, {}, status}; }
    // status: the HTTP status when the service refused the request, else 0.
    static RQ7UploadError server(QString text, int status = 0) { return {Kind::Server, std::move(text), status}; }
    static RQ7UploadError transport(QString text) { return {Kind::Transport, std::move(text), 0}; }

    Kind kind() const noexcept { return m_kind; }
    const QString &text() const noexcept { return m_text; }
    // The HTTP status of a request answered with a status other than 200; 0 otherwise.
    int httpStatus() const noexcept { return m_status; }

    // "File error: " + text; "HTTP " + code; text unchanged (server, transport).
    QString description() const;
    const char *what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const RQ7UploadError &a, const RQ7UploadError &b)
    {
        return a.m_kind == b.m_kind && a.m_text == b.m_text && a.m_status == b.m_status;
    }

private:
    RQ7UploadError(Kind kind, QString text, int status);

    Kind m_kind;
    QString m_text;
    int m_status;
    std::string m_what;
};

} // namespace quil
