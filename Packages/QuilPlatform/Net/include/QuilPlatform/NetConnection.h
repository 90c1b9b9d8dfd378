// Here: a raw TCP or TLS connection (POSIX sockets, OpenSSL), optionally bound to one interface.
#pragma once

#include <QByteArray>
#include <QString>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>

namespace quil {

// One raw exchange: connect, send one message, read until the peer closes,
// an error or a size limit. TLS always verifies the peer: the chain against
// the trust anchors, and the name (a host name against the certificate's DNS
// names, a literal address against its IP addresses). Blocking, any thread;
// every wait is bounded by the request's deadline and its cancel flag.
class NetConnection {
public:
    // Which certificates TLS trusts: the system store, or (tests) only the PEM
    // file given. Verification is never switched off.
    struct Trust {
        QString caFile;
        bool operator==(const Trust &) const = default;
    };

    struct Request {
        QString host; // a host name or a literal address
        quint16 port = 0;
        bool tls = false;
        std::optional<QString> interfaceName; // bind the socket to this interface
        QByteArray message;
        Trust trust;
        std::chrono::steady_clock::time_point deadline;
        std::shared_ptr<std::atomic<bool>> cancelled;
        qsizetype chunkSize = 16384;
        // Reading stops once more than this is held (the chunk that passes it is kept whole).
        qsizetype readLimit = 65536;
    };

    struct Outcome {
        enum class Stage { connecting, sending, reading, done };
        // Where it ended: `done` when the peer closed or the limit was reached.
        Stage stage = Stage::connecting;
        QByteArray data;
        // Why it ended early: the system's or the TLS library's text; none when done.
        std::optional<QString> error;
        // The deadline passed or the cancel flag was raised.
        bool interrupted = false;
    };

    static Outcome exchange(const Request &request);
};

} // namespace quil
