#pragma once

#include "QuilRQ7Upload/RQ7UploadConfig.h"
#include "QuilRQ7Upload/RQ7UploadLogLevel.h"

#include <QuilPlatform/AsyncTask.h>
#include <QuilPlatform/Clock.h>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <chrono>
#include <functional>
#include <optional>

namespace quil {

// Asks the upload service whether the configured account and location are
// known to it: one GET of "account/authorize", turned into a state. Shows
// checking for at least kMinimumChecking, settles kSettle after the settings
// change, never runs twice at once, drops an answer for settings that changed
// meanwhile, and, while retrying is on, retries every kRetry while the service
// cannot be reached.
// The request runs off the main thread; everything else lives on the main
// thread. Owned by the upload station.
class RQ7AccountCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isChecking READ isChecking NOTIFY isCheckingChanged)

public:
    static constexpr std::chrono::milliseconds kMinimumChecking{700};
    static constexpr std::chrono::milliseconds kSettle{1500};
    static constexpr std::chrono::seconds kRetry{30};
    static constexpr std::chrono::seconds kTimeout{15};

    struct State {
        enum class Kind { Valid, Invalid, Unreachable, Checking };
        Kind kind = Kind::Checking;
        QString text; // Valid: the event (may be empty); Invalid, Unreachable: the reason

        static State valid(QString event) { return {Kind::Valid, std::move(event)}; }
        static State invalid(QString reason) { return {Kind::Invalid, std::move(reason)}; }
        static State unreachable(QString reason) { return {Kind::Unreachable, std::move(reason)}; }
        // The text a log line gives the outcome.
        QString logText() const;
        friend bool operator==(const State &, const State &) = default;
    };

    struct Answer {
        long status = 0; // 0 when the answer was not HTTP
        QByteArray body;
    };
    // One blocking GET, run off the main thread; throws a std::exception whose
    // what() describes a transport failure.
    using Transport = std::function<Answer(const QUrl &url, CancelToken token)>;
    using ConfigProvider = std::function<RQ7UploadConfig()>;
    using Log = std::function<void(RQ7UploadLogLevel level, const QString &message)>;

    struct Options {
        Clock *clock = nullptr; // the system clock when unset
        Transport transport;    // libcurl when unset
        QString caBundle;       // extra trusted certificates for the libcurl transport
    };

    RQ7AccountCheck(ConfigProvider config, Log log, QObject *parent = nullptr);
    RQ7AccountCheck(ConfigProvider config, Log log, Options options, QObject *parent = nullptr);
    ~RQ7AccountCheck() override;

    const State &state() const { return m_state; }
    bool isChecking() const { return m_isChecking; }
    // The event of a valid state when it has one.
    std::optional<QString> event() const;

    // Called with every accepted outcome, also an unchanged one.
    void setOnResult(std::function<void(const State &)> onResult) { m_onResult = std::move(onResult); }

    // Checks kSettle after the last call when the settings differ from those
    // of the last check started.
    void check();
    // Checks at once, whatever the settings.
    void checkNow();
    // Starts one check unless one runs already (it decides then).
    void run();
    // Whether an unreachable service is asked again every kRetry (on at
    // creation). Switching it off drops a retry that waits.
    bool isRetrying() const { return m_retrying; }
    void setRetrying(bool retrying);

    // "base URL|account|location": equal keys need no new check.
    static QString settingsKey(const RQ7UploadConfig &config);
    static std::optional<QUrl> authorizeURL(const QUrl &baseURL, const QString &account, const QString &locationID);
    static State judge(const Answer &answer);
    // The trimmed text between the first <name> and the next </name>, with
    // "&amp;" as "&"; none when a tag is missing or the text is empty.
    static std::optional<QString> elementText(const QString &body, const QString &name);

Q_SIGNALS:
    void stateChanged();
    void isCheckingChanged(bool checking);

private:
    QCoro::Task<> runFlow(CancelToken token);
    QCoro::Task<> settleFlow(CancelToken token);
    QCoro::Task<> retryFlow(CancelToken token);
    void setIsChecking(bool checking);
    void setState(const State &state);

    ConfigProvider m_config;
    Log m_log;
    Clock &m_clock;
    Transport m_transport;
    std::function<void(const State &)> m_onResult;
    State m_state;
    bool m_isChecking = false;
    QString m_checkedKey;
    bool m_inFlight = false;
    bool m_retryWaiting = false;
    bool m_retrying = true;
    AsyncTask m_settleTask;
    AsyncTask m_retryTask;
    AsyncTask m_runTask; // last: cancelled first
};

} // namespace quil
