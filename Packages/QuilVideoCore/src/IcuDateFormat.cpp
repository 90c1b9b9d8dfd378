/*
 * Formats and parses dates by an ICU pattern in the host's time zone. The constructor builds the
 * ICU formatter and throws NamingError for a pattern it rejects; format() and parse() then share
 * that formatter. The static format() builds a new one for each call, which suits occasional use.
 */
#include "IcuDateFormat.h"

#include "QuilVideoCore/NamingError.h"

#include <unicode/locid.h>
#include <unicode/parsepos.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

namespace quil {

struct IcuDateFormat::Impl {
    std::unique_ptr<icu::SimpleDateFormat> format;
};

namespace {

icu::UnicodeString toIcu(const QString &text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t *>(text.utf16()), int32_t(text.size()));
}

QString fromIcu(const icu::UnicodeString &text)
{
    // The length is passed because ICU's buffer need not end in a NUL.
    return QString(reinterpret_cast<const QChar *>(text.getBuffer()), text.length());
}

} // namespace

IcuDateFormat::IcuDateFormat(const QString &pattern)
{
    UErrorCode status = U_ZERO_ERROR;
    // The fixed locale keeps digits and month names the same whatever language the system uses.
    auto format = std::make_unique<icu::SimpleDateFormat>(toIcu(pattern), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status))
        throw NamingError(NamingError::Kind::InvalidDateFormat, pattern);
    // The system's zone as it is now, not as it was when ICU first looked.
    format->adoptTimeZone(icu::TimeZone::detectHostTimeZone());
    m_impl = std::make_unique<Impl>(Impl{std::move(format)});
}

// A moved-from object has no m_impl and must not format or parse until assigned again.
IcuDateFormat::IcuDateFormat(IcuDateFormat &&) noexcept = default;
IcuDateFormat &IcuDateFormat::operator=(IcuDateFormat &&) noexcept = default;
IcuDateFormat::~IcuDateFormat() = default;

QString IcuDateFormat::format(const QDateTime &date) const
{
    icu::UnicodeString out;
    UErrorCode status = U_ZERO_ERROR;
    m_impl->format->format(UDate(date.toMSecsSinceEpoch()), out, nullptr, status);
    if (U_FAILURE(status)) {
        icu::UnicodeString pattern;
        throw NamingError(NamingError::Kind::InvalidDateFormat, fromIcu(m_impl->format->toPattern(pattern)));
    }
    return fromIcu(out);
}

std::optional<QDateTime> IcuDateFormat::parse(const QString &text) const
{
    icu::ParsePosition position(0);
    const UDate date = m_impl->format->parse(toIcu(text), position);
    // An index still at 0 means nothing was read. Text left over after a matching date is not
    // refused.
    if (position.getErrorIndex() >= 0 || position.getIndex() == 0)
        return std::nullopt;
    return QDateTime::fromMSecsSinceEpoch(qint64(date));
}

QString IcuDateFormat::format(const QDateTime &date, const QString &pattern)
{
    return IcuDateFormat(pattern).format(date);
}

} // namespace quil
