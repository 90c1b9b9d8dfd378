/*
 * Asks the upload server whether the configured account and location are recognised, and publishes
 * the answer as a state. A request starts at once or after a settling delay; both ways meet in
 * run(), which admits one flow at a time, and runFlow() then builds the URL, sends it in the
 * background and judges the answer. The key of the settings last checked ties this together: it
 * keeps check() from repeating a check and shows runFlow() when an answer no longer fits the
 * settings. An unreachable server leads to a timed retry while retrying is switched on.
 */
#include "QuilRQ7Upload/RQ7AccountCheck.h"

#include "CurlTransfer.h"

#include <QuilPlatform/Async.h>

namespace quil {

namespace {

using namespace std::chrono_literals;

Clock &clockOf(const RQ7AccountCheck::Options &options)
{
    return options.clock ? *options.clock : Clock::system();
}

RQ7AccountCheck::Transport curlTransport(QString caBundle)
{
    // Takes its own copy of caBundle, because the transport is called long after this function has
    // returned.
    return [caBundle](const QUrl &url, CancelToken token) {
        const CurlAnswer answer = getUrl(url.toString(QUrl::FullyEncoded), RQ7AccountCheck::kTimeout, caBundle, token);
        return RQ7AccountCheck::Answer{answer.status, answer.body};
    };
}

// Letters, digits and - . _ ~ ! $ ' ( ) * , ; : @ / stay; "&", "=", "+", "?",
// "#" and blanks are always encoded.
QString encodedQueryValue(const QString &value)
{
    // For example "a&b c" becomes "a%26b%20c", so a value can't end its parameter early or begin
    // another one.
    return QString::fromLatin1(value.toUtf8().toPercentEncoding("!$'()*,;:@/", "&=+?# "));
}

} // namespace

QString RQ7AccountCheck::State::logText() const
{
    switch (kind) {
    case Kind::Valid:
        return QStringLiteral("valid, event \"") + text + u'"';
    case Kind::Invalid:
        return QStringLiteral("NOT recognised (") + text + u')';
    case Kind::Unreachable:
        return QStringLiteral("can't reach server (") + text + QStringLiteral(") — retry in ")
            + QString::number(kRetry.count()) + QStringLiteral(" s");
    case Kind::Checking:
        return QStringLiteral("checking");
    }
    return {};
}

RQ7AccountCheck::RQ7AccountCheck(ConfigProvider config, Log log, QObject *parent)
    : RQ7AccountCheck(std::move(config), std::move(log), Options(), parent)
{
}

// A transport in the options replaces the curl one, which is built only when none is given. The
// config provider and the log are later called without a test, so both must be callable.
RQ7AccountCheck::RQ7AccountCheck(ConfigProvider config, Log log, Options options, QObject *parent)
    : QObject(parent)
    , m_config(std::move(config))
    , m_log(std::move(log))
    , m_clock(clockOf(options))
    , m_transport(options.transport ? std::move(options.transport) : curlTransport(options.caBundle))
{
}

RQ7AccountCheck::~RQ7AccountCheck() = default;

// A valid account whose answer carried no event text gives nullopt, just as an unrecognised
// account does.
std::optional<QString> RQ7AccountCheck::event() const
{
    if (m_state.kind == State::Kind::Valid && !m_state.text.isEmpty())
        return m_state.text;
    return std::nullopt;
}

// Joins the three settings that make up a check, so a change to another setting doesn't cause a
// new request.
QString RQ7AccountCheck::settingsKey(const RQ7UploadConfig &config)
{
    return config.baseURL.toString(QUrl::FullyEncoded) + u'|' + config.account + u'|' + config.locationID;
}

std::optional<QUrl> RQ7AccountCheck::authorizeURL(const QUrl &baseURL, const QString &account,
                                                  const QString &locationID)
{
    QString base = baseURL.toString(QUrl::FullyEncoded);
    while (base.endsWith(u'/'))
        base.chop(1);
    const QUrl url(base + QStringLiteral("/account/authorize?photographer=") + encodedQueryValue(account)
                       + QStringLiteral("&locationid=") + encodedQueryValue(locationID),
                   QUrl::StrictMode);
    if (!url.isValid() || url.isRelative() || url.host().isEmpty())
        return std::nullopt;
    return url;
}

// A plain text search, not an XML parser: it takes the first opening tag that matches exactly, so
// a tag with attributes isn't found. A missing tag, a missing end tag and blank content all give
// nullopt.
std::optional<QString> RQ7AccountCheck::elementText(const QString &body, const QString &name)
{
    const QString open = u'<' + name + u'>';
    const qsizetype start = body.indexOf(open);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + open.size();
    const qsizetype end = body.indexOf(QStringLiteral("</") + name + u'>', from);
    if (end < 0)
        return std::nullopt;
    QString text = body.mid(from, end - from).trimmed();
    // Decodes this one entity; others stay in the text as received.
    text.replace(QStringLiteral("&amp;"), QStringLiteral("&"));
    if (text.isEmpty())
        return std::nullopt;
    return text;
}

// Status 200 is valid even if no event is named, and 401 or 403 is a refusal with the server's own
// message if it sent one. Every other status, such as 500, counts as unreachable and so can be
// retried.
RQ7AccountCheck::State RQ7AccountCheck::judge(const Answer &answer)
{
    const QString body = QString::fromUtf8(answer.body);
    if (answer.status == 200)
        return State::valid(elementText(body, QStringLiteral("event")).value_or(QString()));
    if (answer.status == 401 || answer.status == 403)
        return State::invalid(elementText(body, QStringLiteral("msg")).value_or(QStringLiteral("not recognised")));
    return State::unreachable(QStringLiteral("server answered ") + QString::number(answer.status));
}

void RQ7AccountCheck::check()
{
    // A cleared m_checkedKey never matches, since a settings key holds its two separators even
    // when the settings are empty. Clearing it therefore always lets the next check through.
    if (settingsKey(m_config()) == m_checkedKey)
        return;
    m_settleTask.start([this](CancelToken token) { return settleFlow(token); });
}

void RQ7AccountCheck::checkNow()
{
    // A check still settling is dropped, because this call asks for one right away.
    m_settleTask.cancel();
    m_checkedKey.clear();
    run();
}

void RQ7AccountCheck::run()
{
    if (m_inFlight)
        return; // the running check decides
    // Set before the flow starts, so a further call can't start a second one. runFlow() resets it
    // when it has published its outcome or found it stale.
    m_inFlight = true;
    m_runTask.start([this](CancelToken token) { return runFlow(token); });
}

void RQ7AccountCheck::setRetrying(bool retrying)
{
    // Switching off also ends a retry that is already waiting. Switching on starts nothing by
    // itself; it takes effect with the next unreachable outcome.
    m_retrying = retrying;
    if (!retrying && m_retryWaiting) {
        m_retryWaiting = false;
        m_retryTask.cancel();
    }
}

QCoro::Task<> RQ7AccountCheck::settleFlow(CancelToken token)
{
    co_await m_clock.sleep(kSettle, token);
    if (!token.isCancelled())
        run();
}

QCoro::Task<> RQ7AccountCheck::retryFlow(CancelToken token)
{
    co_await m_clock.sleep(kRetry, token);
    if (token.isCancelled())
        co_return;
    m_retryWaiting = false; // so the run below does not cancel this flow
    if (m_state.kind == State::Kind::Unreachable)
        run();
}

QCoro::Task<> RQ7AccountCheck::runFlow(CancelToken token)
{
    setIsChecking(true);
    // This run takes the place of a waiting retry, which would otherwise send one more request
    // later.
    if (m_retryWaiting) {
        m_retryWaiting = false;
        m_retryTask.cancel();
    }
    const Clock::SteadyTime started = m_clock.steadyNow();
    const RQ7UploadConfig config = m_config();
    const QString key = settingsKey(config);
    // Noted before the request goes out, so that check() with unchanged settings returns early
    // while this run is busy.
    m_checkedKey = key;

    State outcome;
    if (config.account.isEmpty() || config.locationID.isEmpty()) {
        outcome = State::invalid(QStringLiteral("account or location is empty"));
    } else if (const auto url = authorizeURL(config.baseURL, config.account, config.locationID); !url) {
        outcome = State::invalid(QStringLiteral("server address isn't valid"));
    } else if (insecureSchemeProblem(*url)) {
        // Sends nothing: the account would cross the network in the clear.
        outcome = State::invalid(QStringLiteral("the server address must begin with https://"));
    } else {
        try {
            // Named first: a temporary inside co_await is destroyed twice by this compiler.
            auto request = [transport = m_transport, target = *url, token] { return transport(target, token); };
            const Answer answer = co_await runInBackground(std::move(request));
            outcome = judge(answer);
        } catch (const std::exception &error) {
            // A transport that throws is treated like an unexpected status: unreachable, and so
            // open to a retry.
            outcome = State::unreachable(QString::fromUtf8(error.what()));
        }
    }
    if (token.isCancelled())
        co_return;
    const auto elapsed = m_clock.steadyNow() - started;
    // Keeps the checking state up for at least kMinimumChecking, so a quick answer waits for the
    // rest of that time.
    if (elapsed < kMinimumChecking)
        co_await m_clock.sleep(kMinimumChecking - elapsed, token);
    if (token.isCancelled())
        co_return;
    setIsChecking(false);

    if (settingsKey(m_config()) != key) {
        // Stale: the settings changed while the request ran.
        m_checkedKey.clear();
        // Must be reset before leaving, or the run() that check() leads to would return without
        // doing anything. The stale outcome is neither logged nor published.
        m_inFlight = false;
        check();
        co_return;
    }
    // Logs changes only, so retries that keep failing with the same text add one line, not one
    // each.
    if (outcome != m_state) {
        const QString host = config.baseURL.host();
        m_log(RQ7UploadLogLevel::Info, QStringLiteral("Account ") + config.account + QStringLiteral(" / ")
                                           + config.locationID + QStringLiteral(" @ ")
                                           + (host.isEmpty() ? QStringLiteral("?") : host) + QStringLiteral(": ")
                                           + outcome.logText());
    }
    setState(outcome);
    // Comes after setState(), because retryFlow() looks at m_state when its delay is over.
    if (outcome.kind == State::Kind::Unreachable && m_retrying) {
        m_retryWaiting = true;
        m_retryTask.start([this](CancelToken retryToken) { return retryFlow(retryToken); });
    }
    // Reset before the callback, so that a check requested from m_onResult isn't turned away by
    // run().
    m_inFlight = false;
    if (m_onResult)
        m_onResult(outcome);
}

void RQ7AccountCheck::setIsChecking(bool checking)
{
    if (m_isChecking == checking)
        return;
    m_isChecking = checking;
    Q_EMIT isCheckingChanged(m_isChecking);
}

// The new value is stored before the signal goes out, so a slot that reads the state sees it. An
// equal state emits nothing.
void RQ7AccountCheck::setState(const State &state)
{
    if (m_state == state)
        return;
    m_state = state;
    Q_EMIT stateChanged();
}

} // namespace quil
