#pragma once

#include "QuilVideoCore/EntryType.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace quil {

// Checks a typed customer entry and gives the customer ID to use or the
// message to show. Stateless; any thread.
class EntryValidation {
public:
    struct Outcome {
        enum class Kind { CustomerID, Invalid };
        Kind kind = Kind::Invalid;
        QString customerID;            // CustomerID only
        std::optional<QString> email;  // CustomerID only
        std::optional<QString> mobile; // CustomerID only
        QString message;               // Invalid only

        static Outcome accepted(QString customerID, std::optional<QString> email, std::optional<QString> mobile);
        static Outcome invalid(QString message);

        friend bool operator==(const Outcome &, const Outcome &) = default;
    };

    static inline const QString invalidNameMessage = QStringLiteral("Please Enter A Valid Name...");
    static inline const QString invalidEmailMessage =
        QStringLiteral("Please Enter A Valid EMAIL -> name@example.com...");
    static inline const QString invalidMobileMessage =
        QStringLiteral("Please Enter A Valid 10-digit MOBILE Number -> 000-111-1234");

    // A name becomes the customer ID itself, so one that could not stand in a
    // file name (QuilVideoNaming::isSafeCustomerID) is refused like an empty one.
    static Outcome validate(const QString &entry, EntryType type, const QDateTime &now);
    // The whole string, untrimmed, matches the e-mail pattern.
    static bool isValidEmail(const QString &text);
    // "yyyyMMddHHmmss" in the system time zone.
    static QString timestampID(const QDateTime &date);
    // The decimal digits of `text`, in order.
    static QString digitsOnly(const QString &text);
};

} // namespace quil
