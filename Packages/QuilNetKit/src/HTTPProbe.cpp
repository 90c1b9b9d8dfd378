/*
 * Sends one HTTP GET over plain TCP or TLS and reports the status, redirect target, body and
 * elapsed time, or an error text. get() checks its inputs, runs the blocking exchange on a
 * detached thread and races it against the clock. fromOutcome() and parseReply() turn what the
 * thread received into the Result, and the cancel flag tells the thread that nobody waits any
 * more.
 */
#include "QuilNetKit/HTTPProbe.h"

#include "RaceWithClock.h"

#include <QuilPlatform/Completion.h>

#include <atomic>
#include <cmath>
#include <memory>
#include <thread>

namespace quil {

namespace {

using Result = HTTPProbe::Result;

Result failure(QString error)
{
    Result result;
    result.error = std::move(error);
    return result;
}

// Blanks that may be trimmed from a header value: spaces and tabs, never line breaks.
bool isTrimmable(QChar c)
{
    // Tab needs its own test because Unicode classes it as a control character, not as
    // Separator_Space.
    if (c == QLatin1Char('\t'))
        return true;
    const auto category = c.category();
    return category == QChar::Separator_Space;
}

QString trimBlanks(const QString &text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && isTrimmable(text.at(begin)))
        ++begin;
    while (end > begin && isTrimmable(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

// An optional sign and decimal digits only.
std::optional<qint64> decimal(const QString &field)
{
    qsizetype digitsFrom = 0;
    if (field.startsWith(QLatin1Char('+')) || field.startsWith(QLatin1Char('-')))
        digitsFrom = 1;
    // Rejects an empty field (0 >= 0) and a lone sign (1 >= 1).
    if (digitsFrom >= field.size())
        return std::nullopt;
    for (qsizetype i = digitsFrom; i < field.size(); ++i) {
        if (field.at(i) < QLatin1Char('0') || field.at(i) > QLatin1Char('9'))
            return std::nullopt;
    }
    bool ok = false;
    // The digits are already checked, so this fails only on a value that doesn't fit 64 bits.
    const qint64 value = field.toLongLong(&ok);
    return ok ? std::optional(value) : std::nullopt;
}

Result fromOutcome(const NetConnection::Outcome &outcome, double timeout)
{
    // Comes before the stage, so an interrupted exchange reads as a time-out even if part of a
    // reply had arrived.
    if (outcome.interrupted)
        return failure(HTTPProbe::timeoutText(timeout));
    switch (outcome.stage) {
    case NetConnection::Outcome::Stage::connecting:
    case NetConnection::Outcome::Stage::sending:
        return failure(outcome.error.value_or(QStringLiteral("connection failed")));
    // An error while reading is not final: bytes that did arrive are still parsed.
    case NetConnection::Outcome::Stage::reading:
    case NetConnection::Outcome::Stage::done:
        break;
    }
    return HTTPProbe::parseReply(outcome.data, outcome.error);
}

} // namespace

QByteArray HTTPProbe::requestBytes(const QString &host, const QString &path)
{
    // Host and path go in verbatim, so a line break in either would add header lines; get() checks
    // both first. "Connection: close" asks the server to end the stream after its reply.
    return (QStringLiteral("GET ") + path + QStringLiteral(" HTTP/1.1\r\nHost: ") + host
            + QStringLiteral("\r\nUser-Agent: QuilNetKit\r\nAccept: */*\r\nConnection: close\r\n\r\n"))
        .toUtf8();
}

QString HTTPProbe::timeoutText(double timeout)
{
    // Whole seconds, rounded toward zero: 5.9 gives "timed out after 5 s".
    return QStringLiteral("timed out after ") + QString::number(static_cast<qint64>(std::trunc(timeout)))
        + QStringLiteral(" s");
}

bool HTTPProbe::isSafeRequestText(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text) {
        if (c == QLatin1Char(' ') || c.category() == QChar::Other_Control || c.isSpace())
            return false;
    }
    return true;
}

HTTPProbe::Result HTTPProbe::parseReply(const QByteArray &data, const std::optional<QString> &error)
{
    // The transport error counts only when no bytes came.
    if (data.isEmpty())
        return failure(error.value_or(QStringLiteral("empty reply")));
    // Invalid UTF-8 becomes U+FFFD; decoding never fails.
    const QString text = QString::fromUtf8(data);
    const QString blankLine = QStringLiteral("\r\n\r\n");
    const qsizetype headEnd = text.indexOf(blankLine);
    // A reply cut off before the blank line is all head, so its status can still be read.
    const QString head = headEnd < 0 ? text : text.left(headEnd);

    Result result;
    result.body = headEnd < 0 ? QString() : text.mid(headEnd + blankLine.size());
    const QStringList lines = head.split(QStringLiteral("\r\n"));
    // "HTTP/1.1 204 No Content" splits into four fields, and the second gives status 204.
    const QStringList fields = lines.first().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (fields.size() >= 2)
        result.status = decimal(fields.at(1));
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1String("location:"), Qt::CaseInsensitive)) {
            // 9 is the length of "location:". The first such line wins.
            result.location = trimBlanks(line.mid(9));
            break;
        }
    }
    // The body and location stay in the result beside this error.
    if (!result.status)
        result.error = QStringLiteral("not an HTTP reply");
    return result;
}

QCoro::Task<HTTPProbe::Result> HTTPProbe::get(QString host, quint16 port, Transport transport, QString path,
                                              std::optional<NetworkInterface> interface, double timeout)
{
    Environment environment;
    co_return co_await get(std::move(host), port, transport, std::move(path), std::move(interface), timeout,
                           std::move(environment));
}

QCoro::Task<HTTPProbe::Result> HTTPProbe::get(QString host, quint16 port, Transport transport, QString path,
                                              std::optional<NetworkInterface> interface, double timeout,
                                              Environment environment)
{
    Clock &clock = *environment.clock;
    const Clock::SteadyTime start = clock.steadyNow();
    const auto finish = [&](Result result) {
        result.ms = std::chrono::duration_cast<std::chrono::milliseconds>(clock.steadyNow() - start).count();
        return result;
    };
    // The limits keep the conversion to nanoseconds in range (a day is 8.64e13); NaN would pass
    // the comparisons, hence isfinite().
    if (!std::isfinite(timeout) || timeout < 0 || timeout > 24 * 3600)
        co_return finish(failure(QStringLiteral("invalid time-out")));
    if (!isSafeRequestText(host))
        co_return finish(failure(QStringLiteral("invalid host")));
    if (!isSafeRequestText(path))
        co_return finish(failure(QStringLiteral("invalid path")));

    const auto duration = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::duration<double>(timeout));
    NetConnection::Request request;
    request.host = host;
    request.port = port;
    request.tls = transport == Transport::tls;
    if (interface)
        request.interfaceName = interface->name;
    request.message = requestBytes(host, path);
    request.trust = environment.trust;
    // The deadline runs on the real steady clock even when the environment supplies another one,
    // which times only the race and `ms`.
    request.deadline = std::chrono::steady_clock::now() + duration;
    // Shared, so the thread's copy of the request sees the flag set later.
    request.cancelled = std::make_shared<std::atomic<bool>>(false);

    // The exchange blocks, so it gets a thread of its own; every wait in it
    // ends by the deadline or the cancel flag, so the thread never outlives
    // the probe by much. The first of its result and the time-out is delivered.
    Completion<Result> done;
    // Captures by value because the detached thread may outlast this coroutine's frame.
    std::thread([request, done, timeout] { done.resolve(fromOutcome(NetConnection::exchange(request), timeout)); })
        .detach();
    // Named first (README, Conventions: temporaries in co_await).
    Result late = failure(timeoutText(timeout));
    Result result = co_await detail::firstOf<Result>(done, clock, duration, std::move(late));
    // Stops an exchange that lost the race; after a finished one it changes nothing.
    request.cancelled->store(true);
    co_return finish(std::move(result));
}

} // namespace quil
