#include "CurlTransfer.h"

#include "QuilRQ7Upload/RQ7UploadError.h"

#include <QuilPlatform/NetworkPolicy.h>

#include <QFile>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

#include <arpa/inet.h>
#include <sys/socket.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quil {

namespace {

struct CurlCleanup {
    void operator()(CURL *handle) const { curl_easy_cleanup(handle); }
};
using CurlEasyPtr = std::unique_ptr<CURL, CurlCleanup>;

struct SlistFree {
    void operator()(curl_slist *list) const { curl_slist_free_all(list); }
};
using CurlSlistPtr = std::unique_ptr<curl_slist, SlistFree>;

struct TransferState {
    const std::function<qint64(char *, qint64)> *readBody = nullptr;
    QByteArray answer;
    const std::function<void(qint64, qint64)> *progress = nullptr;
    const CancelToken *token = nullptr;
    qint64 lastSent = -1;
    bool readFailed = false;
};

size_t readBody(char *buffer, size_t size, size_t count, void *user)
{
    auto *state = static_cast<TransferState *>(user);
    const qint64 got = (*state->readBody)(buffer, qint64(size * count));
    if (got >= 0)
        return size_t(got);
    state->readFailed = true;
    return CURL_READFUNC_ABORT;
}

size_t writeAnswer(char *data, size_t size, size_t count, void *user)
{
    auto *state = static_cast<TransferState *>(user);
    const size_t bytes = size * count;
    const qsizetype room = kMaxAnswerBytes - state->answer.size();
    state->answer.append(data, qsizetype(std::min<size_t>(bytes, size_t(std::max<qsizetype>(room, 0)))));
    return bytes;
}

// libcurl calls this on the transfer's thread: it only reports and answers
// whether to go on, never throws.
int transferInfo(void *user, curl_off_t, curl_off_t, curl_off_t ultotal, curl_off_t ulnow)
{
    auto *state = static_cast<TransferState *>(user);
    if (state->token->isCancelled())
        return 1;
    if (*state->progress && ulnow != state->lastSent && ultotal > 0) {
        state->lastSent = ulnow;
        (*state->progress)(qint64(ulnow), qint64(ultotal));
    }
    return 0;
}

// libcurl asks here for each socket it connects: under NetworkPolicy's
// local-only mode an address beyond this machine gets none.
curl_socket_t openSocket(void *user, curlsocktype, curl_sockaddr *address)
{
    char text[INET6_ADDRSTRLEN] = {};
    const void *bytes = nullptr;
    if (address->family == AF_INET)
        bytes = &reinterpret_cast<const sockaddr_in *>(&address->addr)->sin_addr;
    else if (address->family == AF_INET6)
        bytes = &reinterpret_cast<const sockaddr_in6 *>(&address->addr)->sin6_addr;
    if (!bytes || !::inet_ntop(address->family, bytes, text, sizeof text)) {
        *static_cast<QString *>(user) = QStringLiteral("not an internet address (local-only mode)");
        return CURL_SOCKET_BAD;
    }
    if (const auto refused = NetworkPolicy::refusal(QString::fromLatin1(text))) {
        *static_cast<QString *>(user) = *refused;
        return CURL_SOCKET_BAD;
    }
    return ::socket(address->family, address->socktype | SOCK_CLOEXEC, address->protocol);
}

void initCurlOnce()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

template<typename T>
void setOption(CURL *handle, CURLoption option, T value)
{
    const CURLcode code = curl_easy_setopt(handle, option, value);
    if (code != CURLE_OK)
        throw RQ7UploadError::transport(QString::fromUtf8(curl_easy_strerror(code)));
}

} // namespace

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = host.toLatin1();
    in_addr v4{};
    if (::inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    return ::inet_pton(AF_INET6, text.constData(), &v6) == 1 && IN6_IS_ADDR_LOOPBACK(&v6);
}

std::optional<QString> insecureSchemeProblem(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("https") || (scheme == QLatin1String("http") && isLoopbackHost(url.host())))
        return std::nullopt;
    return QStringLiteral("Refused to send the account over %1 to %2: the upload server must use https")
        .arg(scheme.isEmpty() ? QStringLiteral("an unknown scheme") : scheme, url.host());
}

namespace {

// One easy handle with what every request shares: http(s) only, the answer
// kept within kMaxAnswerBytes, progress and cancellation, no signals, peer and
// host verified against the system store plus the given CA bundle. Each
// request adds its method, body and time-outs.
class Transfer {
public:
    Transfer(const QUrl &url, const QString &caBundlePath, TransferState &state, const CancelToken &token)
        : m_url(url.toEncoded())
        , m_caBundle(QFile::encodeName(caBundlePath))
        , m_state(state)
        , m_token(token)
    {
        if (const auto problem = insecureSchemeProblem(url))
            throw RQ7UploadError::transport(*problem);
        // A test process looks up no name and reaches no address beyond this
        // machine (the test main sets the policy; the application never does).
        if (const auto refused = NetworkPolicy::lookupRefusal(url.host()))
            throw RQ7UploadError::transport(*refused);
        initCurlOnce();
        m_handle.reset(curl_easy_init());
        if (!m_handle)
            throw RQ7UploadError::transport(QStringLiteral("cannot start a transfer"));
        state.token = &token;
        CURL *h = handle();
        setOption(h, CURLOPT_URL, m_url.constData());
        setOption(h, CURLOPT_PROTOCOLS_STR, "http,https");
        setOption(h, CURLOPT_WRITEFUNCTION, writeAnswer);
        setOption(h, CURLOPT_WRITEDATA, &state);
        setOption(h, CURLOPT_NOPROGRESS, 0L);
        setOption(h, CURLOPT_XFERINFOFUNCTION, transferInfo);
        setOption(h, CURLOPT_XFERINFODATA, &state);
        setOption(h, CURLOPT_ERRORBUFFER, m_errorText);
        setOption(h, CURLOPT_NOSIGNAL, 1L);
        setOption(h, CURLOPT_SSL_VERIFYPEER, 1L);
        setOption(h, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!m_caBundle.isEmpty())
            setOption(h, CURLOPT_CAINFO, m_caBundle.constData());
        if (NetworkPolicy::isLocalOnly()) {
            // No proxy from the environment either: its name would be looked up.
            setOption(h, CURLOPT_PROXY, "");
            setOption(h, CURLOPT_OPENSOCKETFUNCTION, openSocket);
            setOption(h, CURLOPT_OPENSOCKETDATA, &m_refusal);
        }
    }

    CURL *handle() const { return m_handle.get(); }

    // Runs the request; throws RQ7UploadError on a failed or cancelled transfer.
    CurlAnswer perform()
    {
        CURL *h = handle();
        const CURLcode code = curl_easy_perform(h);
        if (code != CURLE_OK) {
            if (m_token.isCancelled())
                throw RQ7UploadError::transport(QStringLiteral("cancelled"));
            if (m_state.readFailed)
                throw RQ7UploadError::io(QStringLiteral("cannot read body file"));
            if (!m_refusal.isEmpty())
                throw RQ7UploadError::transport(m_refusal);
            const QString detail = QString::fromUtf8(m_errorText);
            throw RQ7UploadError::transport(detail.isEmpty() ? QString::fromUtf8(curl_easy_strerror(code)) : detail);
        }
        CurlAnswer answer;
        curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &answer.status);
        answer.body = std::move(m_state.answer);
        return answer;
    }

private:
    CurlEasyPtr m_handle;
    const QByteArray m_url;
    const QByteArray m_caBundle;
    TransferState &m_state;
    const CancelToken &m_token;
    char m_errorText[CURL_ERROR_SIZE] = {};
    // Why the local-only guard refused a connection, when it did.
    QString m_refusal;
};

} // namespace

CurlAnswer getUrl(const QString &urlText, std::chrono::seconds timeout, const QString &caBundlePath,
                  const CancelToken &token)
{
    TransferState state;
    const std::function<void(qint64, qint64)> noProgress;
    state.progress = &noProgress;
    Transfer transfer(QUrl(urlText), caBundlePath, state, token);
    CURL *h = transfer.handle();
    setOption(h, CURLOPT_HTTPGET, 1L);
    setOption(h, CURLOPT_TIMEOUT, long(timeout.count()));
    return transfer.perform();
}

CurlAnswer postFile(const CurlPost &post, const std::function<void(qint64, qint64)> &progress,
                    const CancelToken &token)
{
    TransferState state;
    state.readBody = &post.readBody;
    state.progress = &progress;
    Transfer transfer(QUrl(post.url), post.caBundle, state, token);
    CURL *h = transfer.handle();

    CurlSlistPtr headers(curl_slist_append(nullptr, ("Content-Type: " + post.contentType).constData()));
    // libcurl asks a large body to wait for "100 Continue" (up to a second per
    // upload); the service never sends one, so the body goes at once.
    if (!headers || !curl_slist_append(headers.get(), "Expect:"))
        throw RQ7UploadError::transport(QStringLiteral("cannot start a transfer"));
    setOption(h, CURLOPT_POST, 1L);
    setOption(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(post.bodySize));
    setOption(h, CURLOPT_READFUNCTION, readBody);
    setOption(h, CURLOPT_READDATA, &state);
    setOption(h, CURLOPT_HTTPHEADER, headers.get());
    // Large reads from the body file: fewer calls per movie.
    setOption(h, CURLOPT_UPLOAD_BUFFERSIZE, 2L * 1024L * 1024L);
    setOption(h, CURLOPT_CONNECTTIMEOUT, long(post.connectTimeout.count()));
    setOption(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    setOption(h, CURLOPT_LOW_SPEED_TIME, long(post.lowSpeedTime.count()));
    setOption(h, CURLOPT_TIMEOUT, 0L);

    CurlAnswer answer = transfer.perform();
    if (progress && post.bodySize > 0 && state.lastSent < post.bodySize)
        progress(post.bodySize, post.bodySize);
    return answer;
}

} // namespace quil
