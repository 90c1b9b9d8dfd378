/*
 * Carries out one exchange over TCP or TLS: resolve the host unless it is a literal address,
 * connect to the first address that accepts, shake hands if TLS is asked for, send the message and
 * read the answer. The socket never blocks; an operation that cannot go on waits in waitFor(),
 * which watches the deadline and the cancel flag. The outcome's stage advances only when a phase
 * begins, so on an early return it names the phase that was cut short.
 */
#include "QuilPlatform/NetConnection.h"

#include "QuilPlatform/NameResolver.h"
#include "QuilPlatform/NetworkPolicy.h"

#include "AddressText.h"

#include <algorithm>
#include <cerrno>
#include <variant>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>

namespace quil {

namespace {

using SteadyTime = std::chrono::steady_clock::time_point;

struct SslCtxFree {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};
struct SslFree {
    void operator()(SSL *ssl) const { SSL_free(ssl); }
};
using SslCtxPtr = std::unique_ptr<SSL_CTX, SslCtxFree>;
using SslPtr = std::unique_ptr<SSL, SslFree>;

// Owns the descriptor and closes it on every return path; -1 means it holds none. It must not be
// copied, since both copies would close the same descriptor.
struct Socket {
    int fd = -1;
    ~Socket()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

QString systemText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Everything that can end a wait early.
struct Limits {
    SteadyTime deadline;
    std::shared_ptr<std::atomic<bool>> cancelled;

    // Without a cancel flag only the deadline counts.
    bool over() const
    {
        return (cancelled && *cancelled) || std::chrono::steady_clock::now() >= deadline;
    }
};

// Waits for `events` on `fd` in short slices; false when the limits end it.
bool waitFor(int fd, short events, const Limits &limits)
{
    for (;;) {
        if (limits.over())
            return false;
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limits.deadline
                                                                                - std::chrono::steady_clock::now());
        pollfd entry{fd, events, 0};
        // A slice lasts at most 50 ms, so a raised cancel flag is noticed soon: with 120 ms left
        // the waits are about 50, 50 and 20. The lower bound of 0 matters because a negative
        // timeout would make poll wait forever.
        const int ready = ::poll(&entry, 1, static_cast<int>(std::clamp<long long>(left.count(), 0, 50)));
        // poll also reports errors and hang-ups that were not asked for, so true means "try
        // again", not "it will succeed".
        if (ready > 0)
            return true;
        if (ready < 0 && errno != EINTR)
            return true; // let the next call report the error
    }
}

// Goes from the most telling cause to the least: a rejected certificate, then the first error in
// OpenSSL's queue, then a plain close when the queue is empty. The queue belongs to the thread, so
// call this right after the failed operation.
QString tlsFailure(SSL *ssl)
{
    const long verify = SSL_get_verify_result(ssl);
    if (verify != X509_V_OK)
        return QStringLiteral("certificate verify failed: ") + QString::fromUtf8(X509_verify_cert_error_string(verify));
    const unsigned long code = ERR_get_error();
    if (code != 0) {
        char text[256];
        ERR_error_string_n(code, text, sizeof text);
        return QStringLiteral("TLS failed: ") + QString::fromUtf8(text);
    }
    return QStringLiteral("TLS failed: the connection was closed");
}

// Connects to one numeric address; the connected socket, or the error text.
std::variant<int, QString> connectTo(const QString &address, quint16 port, const std::optional<QString> &interfaceName,
                                     const Limits &limits)
{
    // Asked for each address just before connecting, so what a host name resolved to is checked as
    // well as a literal address.
    if (const auto refused = NetworkPolicy::refusal(address))
        return *refused;
    addrinfo hints{};
    // Numeric only: this call just fills in the socket address, with any IPv6 zone, and asks no
    // DNS server.
    hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *list = nullptr;
    const QByteArray host = address.toUtf8();
    const QByteArray service = QByteArray::number(port);
    const int code = ::getaddrinfo(host.constData(), service.constData(), &hints, &list);
    if (code != 0 || !list)
        return QString::fromUtf8(::gai_strerror(code));
    Socket socket;
    // Non-blocking from the start, so connect() returns at once and the waiting is left to
    // waitFor().
    socket.fd = ::socket(list->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (socket.fd < 0) {
        // Saved first, because freeaddrinfo() may change errno.
        const int error = errno;
        ::freeaddrinfo(list);
        return systemText(error);
    }
    if (interfaceName) {
        const QByteArray name = interfaceName->toUtf8();
        // Has to come before connect(), which chooses the route and sends the first packet.
        if (::setsockopt(socket.fd, SOL_SOCKET, SO_BINDTODEVICE, name.constData(), name.size()) != 0) {
            const int error = errno;
            ::freeaddrinfo(list);
            return QStringLiteral("cannot use interface ") + *interfaceName + QStringLiteral(": ") + systemText(error);
        }
    }
    const int connected = ::connect(socket.fd, list->ai_addr, list->ai_addrlen);
    const int connectError = errno;
    ::freeaddrinfo(list);
    if (connected != 0 && connectError != EINPROGRESS)
        return systemText(connectError);
    if (connected != 0) {
        // The empty text stands for "ended by the limits"; exchange() checks the limits itself and
        // reports an interruption.
        if (!waitFor(socket.fd, POLLOUT, limits))
            return QString();
        // Writable only means that the attempt is over; SO_ERROR tells whether it succeeded.
        int error = 0;
        socklen_t length = sizeof error;
        ::getsockopt(socket.fd, SOL_SOCKET, SO_ERROR, &error, &length);
        if (error != 0)
            return systemText(error);
    }
    const int fd = socket.fd;
    // Hands the descriptor to the caller; otherwise the destructor would close it on return.
    socket.fd = -1;
    return fd;
}

} // namespace

NetConnection::Outcome NetConnection::exchange(const Request &request)
{
    // OpenSSL writes with write(): a peer that closed early must not kill the process.
    sigset_t pipe;
    sigemptyset(&pipe);
    sigaddset(&pipe, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipe, nullptr);

    Outcome outcome;
    const Limits limits{request.deadline, request.cancelled};
    // Decides two things below: whether a lookup is needed, and whether the certificate is matched
    // by IP address or by DNS name.
    const bool literal = address::parse(request.host).has_value();

    QList<QString> addresses;
    if (literal) {
        addresses.append(request.host);
    } else {
        const auto lookup = NameResolver::lookupUntil(request.host, request.deadline, request.cancelled);
        // No answer means the deadline or the cancel flag came first; a refused or failed lookup
        // does have an answer and is reported as an error.
        if (!lookup) {
            outcome.interrupted = true;
            return outcome;
        }
        if (!lookup->ok) {
            outcome.error = lookup->error;
            return outcome;
        }
        addresses = lookup->addresses;
    }

    Socket socket;
    QString lastError;
    // Tried in the resolver's order under one shared deadline, so a slow first address leaves less
    // time for the next. If none connects, the last error is the one reported.
    for (const QString &address : addresses) {
        auto attempt = connectTo(address, request.port, request.interfaceName, limits);
        if (std::holds_alternative<int>(attempt)) {
            socket.fd = std::get<int>(attempt);
            break;
        }
        lastError = std::get<QString>(attempt);
        if (limits.over()) {
            outcome.interrupted = true;
            return outcome;
        }
    }
    if (socket.fd < 0) {
        outcome.error = lastError;
        return outcome;
    }

    SslCtxPtr context;
    // Declared after the socket and the context, so it is destroyed before them and the descriptor
    // is closed last.
    SslPtr ssl;
    if (request.tls) {
        context.reset(SSL_CTX_new(TLS_client_method()));
        if (!context) {
            outcome.error = QStringLiteral("TLS unavailable");
            return outcome;
        }
        // With no callback, a chain that does not verify makes the handshake fail.
        SSL_CTX_set_verify(context.get(), SSL_VERIFY_PEER, nullptr);
        // A peer that closes without TLS's closing message then counts as an ordinary end of data,
        // so such an answer still ends as `done`.
        SSL_CTX_set_options(context.get(), SSL_OP_IGNORE_UNEXPECTED_EOF);
        // A given file takes the place of the system store and is not added to it.
        const bool trusted = request.trust.caFile.isEmpty()
            ? SSL_CTX_set_default_verify_paths(context.get()) == 1
            : SSL_CTX_load_verify_locations(context.get(), request.trust.caFile.toLocal8Bit().constData(), nullptr) == 1;
        if (!trusted) {
            outcome.error = QStringLiteral("TLS trust store unavailable");
            return outcome;
        }
        ssl.reset(SSL_new(context.get()));
        SSL_set_fd(ssl.get(), socket.fd);
        const QByteArray host = request.host.toUtf8();
        if (literal) {
            // A literal address is checked against the certificate's IP addresses.
            X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(ssl.get()), host.constData());
        } else {
            // Two separate jobs: this tells the server which name is wanted, the next call makes
            // verification compare the certificate with it.
            SSL_set_tlsext_host_name(ssl.get(), host.constData());
            SSL_set1_host(ssl.get(), host.constData());
        }
        for (;;) {
            // SSL_get_error() also looks at the thread's error queue, so an old entry left there
            // would make a mere "try again" look like a failure.
            ERR_clear_error();
            const int done = SSL_connect(ssl.get());
            if (done == 1)
                break;
            const int why = SSL_get_error(ssl.get(), done);
            // TLS may need to read or write whatever the call was, so the direction to wait for
            // comes from the library.
            if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
                if (!waitFor(socket.fd, why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, limits)) {
                    outcome.interrupted = true;
                    return outcome;
                }
                continue;
            }
            outcome.error = tlsFailure(ssl.get());
            return outcome;
        }
    }

    // Set only now, so a failed handshake is still reported under `connecting`.
    outcome.stage = Outcome::Stage::sending;
    qsizetype sent = 0;
    while (sent < request.message.size()) {
        const char *from = request.message.constData() + sent;
        const qsizetype left = request.message.size() - sent;
        if (ssl) {
            ERR_clear_error();
            // After a wait the call is repeated with the same pointer and length, as OpenSSL
            // requires of a retried write; `sent` moves only on success.
            const int written = SSL_write(ssl.get(), from, static_cast<int>(left));
            if (written > 0) {
                sent += written;
                continue;
            }
            const int why = SSL_get_error(ssl.get(), written);
            if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
                if (!waitFor(socket.fd, why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, limits)) {
                    outcome.interrupted = true;
                    return outcome;
                }
                continue;
            }
            outcome.error = why == SSL_ERROR_SYSCALL && errno ? systemText(errno) : tlsFailure(ssl.get());
            return outcome;
        }
        // May take only part of the message; the loop sends the rest from the new offset.
        const ssize_t written = ::send(socket.fd, from, left, MSG_NOSIGNAL);
        if (written >= 0) {
            sent += written;
            continue;
        }
        if (errno == EAGAIN || errno == EINTR) {
            if (!waitFor(socket.fd, POLLOUT, limits)) {
                outcome.interrupted = true;
                return outcome;
            }
            continue;
        }
        outcome.error = systemText(errno);
        return outcome;
    }

    outcome.stage = Outcome::Stage::reading;
    QByteArray chunk(request.chunkSize, Qt::Uninitialized);
    for (;;) {
        if (ssl) {
            ERR_clear_error();
            // Read first and wait only when told to: decrypted bytes may already sit inside the
            // SSL object, where poll would not see them.
            const int got = SSL_read(ssl.get(), chunk.data(), static_cast<int>(chunk.size()));
            if (got > 0) {
                outcome.data.append(chunk.constData(), got);
                // The test is "more than", so with the default sizes four full chunks make exactly
                // 65536 and reading goes on; a fifth brings it to 81920 and stops it.
                if (outcome.data.size() > request.readLimit)
                    break;
                continue;
            }
            const int why = SSL_get_error(ssl.get(), got);
            if (why == SSL_ERROR_ZERO_RETURN)
                break;
            if (why == SSL_ERROR_WANT_READ || why == SSL_ERROR_WANT_WRITE) {
                if (!waitFor(socket.fd, why == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, limits)) {
                    outcome.interrupted = true;
                    return outcome;
                }
                continue;
            }
            // What was read before the error stays in the outcome's data.
            outcome.error = why == SSL_ERROR_SYSCALL && errno ? systemText(errno) : tlsFailure(ssl.get());
            return outcome;
        }
        const ssize_t got = ::recv(socket.fd, chunk.data(), chunk.size(), 0);
        if (got > 0) {
            outcome.data.append(chunk.constData(), got);
            if (outcome.data.size() > request.readLimit)
                break;
            continue;
        }
        // The peer has closed its side, which is the normal end of an answer.
        if (got == 0)
            break;
        if (errno == EAGAIN || errno == EINTR) {
            if (!waitFor(socket.fd, POLLIN, limits)) {
                outcome.interrupted = true;
                return outcome;
            }
            continue;
        }
        outcome.error = systemText(errno);
        return outcome;
    }
    // Reached only when the peer closed or the limit was passed; the other ways out of the loop
    // return with the stage still at `reading`.
    outcome.stage = Outcome::Stage::done;
    return outcome;
}

} // namespace quil
