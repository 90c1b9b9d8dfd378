#pragma once

#include <QuilPlatform/Clock.h>
#include <QuilPlatform/NetConnection.h>
#include <QuilPlatform/NetworkInterface.h>

#include <QByteArray>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

namespace quil {

// One raw HTTP/1.1 GET over a single TCP or TLS connection, optionally bound
// to one interface: it writes the request itself, follows no redirect, and
// reports the status, the body, the Location value, or why nothing usable
// came back, always with the elapsed time. Never throws; always ends, at the
// latest when the time-out passes. Keeps nothing between calls.
class HTTPProbe {
public:
    enum class Transport { tcp, tls };

    struct Result {
        std::optional<qint64> status;
        std::optional<QString> body;
        std::optional<QString> location;
        std::optional<QString> error;
        std::optional<qint64> ms;
        bool operator==(const Result &) const = default;
    };

    // What a probe needs beyond its arguments: which certificates TLS trusts
    // (the system store unless a test passes its own CA) and the clock that
    // times it (elapsed times and the time-out).
    struct Environment {
        NetConnection::Trust trust;
        Clock *clock = &Clock::system();
    };

    // `host` and `path` go into the request unchanged, so one holding a space,
    // CR, LF or another control character is refused (an error result, no
    // connection). A time-out that is not a finite number of seconds >= 0 is
    // refused likewise.
    static QCoro::Task<Result> get(QString host, quint16 port, Transport transport, QString path,
                                   std::optional<NetworkInterface> interface, double timeout,
                                   Environment environment);
    // With the system store and the system clock.
    static QCoro::Task<Result> get(QString host, quint16 port, Transport transport, QString path,
                                   std::optional<NetworkInterface> interface, double timeout);

    // The request bytes: "GET <path> HTTP/1.1", Host, User-Agent, Accept,
    // Connection: close, the empty line.
    static QByteArray requestBytes(const QString &host, const QString &path);
    // Reads the collected reply bytes; `error` is what ended the reading (used
    // only when no byte came). `ms` stays absent.
    static Result parseReply(const QByteArray &data, const std::optional<QString> &error);
    // "timed out after 5 s": the whole seconds of `timeout`, truncated.
    static QString timeoutText(double timeout);
    // Whether `text` may go into a request line or header as it is.
    static bool isSafeRequestText(const QString &text);
};

} // namespace quil
