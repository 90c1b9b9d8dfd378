/*
 * Parses canvas XML from a local file or from bytes in memory. Both routes record the source URL
 * in the shared state, let it read the device, and return its canvas. Failure is thrown as a
 * ParseError.
 */
#include "QuilCore/QuilCanvasParser.h"

#include "CanvasReading.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>

namespace quil {

// description() reads the kind and cause, so m_text must be initialised after both.
QuilCanvasParser::ParseError::ParseError(Kind kind, std::optional<QString> cause)
    : m_kind(kind), m_cause(std::move(cause)), m_text(description().toStdString())
{
}

QString QuilCanvasParser::ParseError::description() const
{
    if (m_kind == Kind::CannotOpen)
        return QStringLiteral("Could not open canvas XML");
    return QStringLiteral("XML parse failed: ") + m_cause.value_or(QStringLiteral("unknown"));
}

struct QuilCanvasParser::State : CanvasReading {
    State() : CanvasReading(Mode::Canvas) {}
};

QuilCanvasParser::QuilCanvasParser() : m_state(std::make_unique<State>()) {}

// Defined here, where State is complete, as destroying the unique_ptr requires.
QuilCanvasParser::~QuilCanvasParser() = default;

QuilCanvas QuilCanvasParser::parse(const QUrl &fileUrl)
{
    QFile file(fileUrl.toLocalFile());
    if (!fileUrl.isLocalFile() || QFileInfo(file).isDir() || !file.open(QIODevice::ReadOnly))
        throw ParseError(ParseError::Kind::CannotOpen);
    m_state->sourceUrl = fileUrl;
    // A returned string is the failure message; an empty optional means success.
    if (const std::optional<QString> failure = m_state->read(file))
        throw ParseError(ParseError::Kind::ParserFailed, *failure);
    return m_state->canvas();
}

QuilCanvas QuilCanvasParser::parse(const QByteArray &data, const QUrl &sourceUrl)
{
    QBuffer buffer;
    buffer.setData(data);
    buffer.open(QIODevice::ReadOnly);
    m_state->sourceUrl = sourceUrl;
    if (const std::optional<QString> failure = m_state->read(buffer))
        throw ParseError(ParseError::Kind::ParserFailed, *failure);
    return m_state->canvas();
}

} // namespace quil
