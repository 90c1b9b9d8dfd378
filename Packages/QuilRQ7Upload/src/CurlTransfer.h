#pragma once

#include <QuilPlatform/CancelToken.h>

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

class QUrl;

namespace quil {

// One blocking HTTP POST of a file with libcurl, for a worker thread. Plain
// http goes only to a loopback host; https verifies peer and host against the
// system store (plus caBundle when given). There is no total time-out: a
// transfer is given up only when it moves less than a byte a second for
// lowSpeedTime, so a large movie is never cut off while it moves.
struct CurlPost {
    QString url;
    qint64 bodySize = 0;
    // Fills up to `capacity` bytes of the body in order; 0 at its end, -1 on failure.
    std::function<qint64(char *buffer, qint64 capacity)> readBody;
    QByteArray contentType;
    QString caBundle;
    std::chrono::seconds lowSpeedTime{120};
    std::chrono::seconds connectTimeout{30};
};

struct CurlAnswer {
    long status = 0;
    QByteArray body; // at most kMaxAnswerBytes
};

inline constexpr qsizetype kMaxAnswerBytes = 4 * 1024 * 1024;

// Throws RQ7UploadError::transport on any transfer failure or cancellation.
CurlAnswer postFile(const CurlPost &post, const std::function<void(qint64 sent, qint64 expected)> &progress,
                    const CancelToken &token);

// One blocking GET with a total time-out, for a worker thread, under the same
// scheme rule as postFile. Throws RQ7UploadError::transport on any failure.
CurlAnswer getUrl(const QString &url, std::chrono::seconds timeout, const QString &caBundle,
                  const CancelToken &token);

// Plain http is only for a loopback host: anything else must be https, so the
// account never crosses a network in the clear. None when `url` may be used.
std::optional<QString> insecureSchemeProblem(const QUrl &url);

// Whether `host` names this machine: localhost, 127.0.0.0/8 or ::1.
bool isLoopbackHost(const QString &host);

} // namespace quil
