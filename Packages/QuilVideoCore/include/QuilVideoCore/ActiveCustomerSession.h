#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <optional>

namespace quil {

class Clock;

// The current customer at the Camera Station: code, e-mail, mobile and when it
// began. Lives on the main thread, owned by the station model. A none value
// reads as a null QString (or an invalid QDateTime); an empty text that was
// given stays an empty, non-null QString.
class ActiveCustomerSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString customerCode READ customerCode NOTIFY customerCodeChanged)
    Q_PROPERTY(QString email READ email NOTIFY emailChanged)
    Q_PROPERTY(QString mobile READ mobile NOTIFY mobileChanged)
    Q_PROPERTY(QDateTime startedAt READ startedAt NOTIFY startedAtChanged)

public:
    explicit ActiveCustomerSession(Clock &clock, QObject *parent = nullptr);

    QString customerCode() const { return m_customerCode.value_or(QString()); }
    QString email() const { return m_email.value_or(QString()); }
    QString mobile() const { return m_mobile.value_or(QString()); }
    QDateTime startedAt() const { return m_startedAt.value_or(QDateTime()); }
    bool hasCustomer() const { return m_customerCode.has_value(); }

    // Trims the code; an empty code, or one that could not stand in a file
    // name (QuilVideoNaming::isSafeCustomerID), changes nothing and gives false.
    bool begin(const QString &code, std::optional<QString> email = std::nullopt,
               std::optional<QString> mobile = std::nullopt);
    // True when a customer is set and equals `code`, trimmed, ignoring case.
    bool matches(const QString &code) const;
    void end();

Q_SIGNALS:
    void customerCodeChanged();
    void emailChanged();
    void mobileChanged();
    void startedAtChanged();

private:
    void setCustomerCode(std::optional<QString> value);
    void setEmail(std::optional<QString> value);
    void setMobile(std::optional<QString> value);
    void setStartedAt(std::optional<QDateTime> value);

    Clock &m_clock;
    std::optional<QString> m_customerCode;
    std::optional<QString> m_email;
    std::optional<QString> m_mobile;
    std::optional<QDateTime> m_startedAt;
};

} // namespace quil
