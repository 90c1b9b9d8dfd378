#pragma once

#include <QAnyStringView>
#include <QString>
#include <QStringView>

#include <tuple>
#include <type_traits>
#include <utility>

#include "QuilLog/DeferredLogMessage.h"

namespace quil {

// How an argument of a deferred log call is kept: numbers and characters as
// they are, texts as an owning QString (a view could dangle by the time the
// line is formatted).
template<typename T>
using LogArgument = std::conditional_t<std::is_arithmetic_v<std::remove_cvref_t<T>>, std::remove_cvref_t<T>, QString>;

template<typename T>
LogArgument<T> keptLogArgument(T &&value)
{
    if constexpr (std::is_arithmetic_v<std::remove_cvref_t<T>> || std::is_same_v<std::remove_cvref_t<T>, QString>)
        return std::forward<T>(value);
    else
        return QAnyStringView(value).toString();
}

// A format with %1, %2 … and copies of its arguments; `text` is exactly the
// chained `QString::arg` calls the caller would have made, one per argument.
template<typename... Args>
class FormattedLogMessage final : public DeferredLogMessage {
public:
    explicit FormattedLogMessage(QStringView format, Args... args)
        : m_format(format)
        , m_args(std::move(args)...)
    {
    }

    QString text() const override
    {
        QString result = QString::fromRawData(reinterpret_cast<const QChar *>(m_format.utf16()), m_format.size());
        std::apply([&result](const auto &...args) { ((result = result.arg(args)), ...); }, m_args);
        return result;
    }

private:
    QStringView m_format;
    std::tuple<Args...> m_args;
};

} // namespace quil
