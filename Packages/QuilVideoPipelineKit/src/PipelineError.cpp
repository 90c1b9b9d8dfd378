/*
 * Builds the pipeline's errors and turns them into text. The factories fill in just the payload
 * their kind uses and leave the rest at its defaults. text() writes the kind's name with that
 * payload, and the constructor stores the result as UTF-8 in m_text. describe() turns a caught
 * exception of whatever type into one message, using text() for the errors built here.
 */
#include "QuilVideoPipelineKit/PipelineError.h"

#include <QuilPlatform/PlatformError.h>

namespace quil {

namespace {

// A text payload as it appears in the textual form: in double quotes, with
// quotes, backslashes and control characters escaped.
QString quoted(const QString &text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        switch (c.unicode()) {
        case '"':
            out += QStringLiteral("\\\"");
            break;
        case '\\':
            out += QStringLiteral("\\\\");
            break;
        case '\n':
            out += QStringLiteral("\\n");
            break;
        case '\r':
            out += QStringLiteral("\\r");
            break;
        case '\t':
            out += QStringLiteral("\\t");
            break;
        case 0:
            out += QStringLiteral("\\0");
            break;
        default:
            if (c.unicode() < 0x20 || c.unicode() == 0x7f)
                out += QStringLiteral("\\u{%1}").arg(c.unicode(), 0, 16);
            else
                out += c;
        }
    }
    out += QLatin1Char('"');
    return out;
}

QString urlText(const QUrl &url)
{
    // Percent-encoding keeps spaces and non-ASCII characters out: "a b.mov" becomes a%20b.mov.
    return url.toString(QUrl::FullyEncoded);
}

} // namespace

// text() reads the payload members, so m_text must be initialised after them, which in C++ depends
// on their order of declaration in the class.
PipelineError::PipelineError(Kind kind, QUrl url, qint32 exitCode, QString standardError, QString message)
    : m_kind(kind)
    , m_url(std::move(url))
    , m_exitCode(exitCode)
    , m_standardError(std::move(standardError))
    , m_message(std::move(message))
    , m_text(text().toStdString())
{
}

PipelineError PipelineError::inputNotFound(QUrl inputURL)
{
    return PipelineError(Kind::InputNotFound, std::move(inputURL));
}

PipelineError PipelineError::scriptNotFound(QUrl scriptURL)
{
    return PipelineError(Kind::ScriptNotFound, std::move(scriptURL));
}

PipelineError PipelineError::scriptFailed(qint32 exitCode, QString standardError)
{
    return PipelineError(Kind::ScriptFailed, QUrl(), exitCode, std::move(standardError));
}

PipelineError PipelineError::exportFailed(QString message)
{
    return PipelineError(Kind::ExportFailed, QUrl(), 0, QString(), std::move(message));
}

PipelineError PipelineError::outputMissing(QUrl outputURL)
{
    return PipelineError(Kind::OutputMissing, std::move(outputURL));
}

PipelineError PipelineError::noVideoTrack()
{
    return PipelineError(Kind::NoVideoTrack);
}

QString PipelineError::describe(const std::exception_ptr &error)
{
    try {
        // The pointer must hold an exception, since rethrowing a null one is undefined. The
        // handlers run from specific to general; a std::exception handler placed first would take
        // errors derived from it and lose their fuller text.
        std::rethrow_exception(error);
    } catch (const PipelineError &e) {
        return e.text();
    } catch (const PlatformError &e) {
        return e.description();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

QString PipelineError::text() const
{
    switch (m_kind) {
    case Kind::InputNotFound:
        return QStringLiteral("inputNotFound(%1)").arg(urlText(m_url));
    case Kind::ScriptNotFound:
        return QStringLiteral("scriptNotFound(%1)").arg(urlText(m_url));
    case Kind::ScriptFailed:
        return QStringLiteral("scriptFailed(exitCode: %1, stderr: %2)").arg(m_exitCode).arg(quoted(m_standardError));
    case Kind::ExportFailed:
        return QStringLiteral("exportFailed(%1)").arg(quoted(m_message));
    case Kind::OutputMissing:
        return QStringLiteral("outputMissing(%1)").arg(urlText(m_url));
    case Kind::NoVideoTrack:
        return QStringLiteral("noVideoTrack");
    }
    // Reached only if m_kind holds none of the named values.
    return QString();
}

bool operator==(const PipelineError &a, const PipelineError &b)
{
    // Unused payload fields keep their defaults, so comparing them all compares the case's own.
    return a.m_kind == b.m_kind && a.m_url == b.m_url && a.m_exitCode == b.m_exitCode
        && a.m_standardError == b.m_standardError && a.m_message == b.m_message;
}

} // namespace quil
