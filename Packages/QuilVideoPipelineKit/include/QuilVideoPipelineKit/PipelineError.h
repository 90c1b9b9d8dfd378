#pragma once

#include <QString>
#include <QUrl>

#include <exception>
#include <string>

namespace quil {

// A composition's own failures. It carries no sentence: hosts show its plain
// textual form, the case name with the payload in parentheses and text in
// double quotes, e.g. exportFailed("reader: ?").
class PipelineError : public std::exception {
public:
    enum class Kind { InputNotFound, ScriptNotFound, ScriptFailed, ExportFailed, OutputMissing, NoVideoTrack };

    static PipelineError inputNotFound(QUrl inputURL);
    static PipelineError scriptNotFound(QUrl scriptURL);
    // `standardError`: the end of the script's error output.
    static PipelineError scriptFailed(qint32 exitCode, QString standardError);
    static PipelineError exportFailed(QString message);
    static PipelineError outputMissing(QUrl outputURL);
    static PipelineError noVideoTrack();

    Kind kind() const noexcept { return m_kind; }
    // inputNotFound, scriptNotFound, outputMissing.
    const QUrl &url() const noexcept { return m_url; }
    // scriptFailed.
    qint32 exitCode() const noexcept { return m_exitCode; }
    const QString &standardError() const noexcept { return m_standardError; }
    // exportFailed.
    const QString &message() const noexcept { return m_message; }

    // The plain textual form.
    QString text() const;
    // The text a host shows for whatever a composition threw: this error's
    // plain form, a platform error's description, else what() of the exception.
    static QString describe(const std::exception_ptr &error);
    const char *what() const noexcept override { return m_text.c_str(); }

    // Same case and equal payloads.
    friend bool operator==(const PipelineError &a, const PipelineError &b);

private:
    explicit PipelineError(Kind kind, QUrl url = QUrl(), qint32 exitCode = 0, QString standardError = QString(),
                           QString message = QString());

    Kind m_kind;
    QUrl m_url;
    qint32 m_exitCode = 0;
    QString m_standardError;
    QString m_message;
    std::string m_text;
};

} // namespace quil
