/*
 * Turns a log file into a list of non-blank lines, each with a level, and narrows such a list by
 * level and search text. The reader loads all bytes, counts the non-blank lines among them, cuts
 * the wanted stretch into pieces and decodes just those it may return. Filtering works on the
 * finished list and never goes back to the file. No state is kept between calls.
 */
#include "QuilUIKit/LogFileReader.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cstring>
#include <vector>

namespace quil {

// The level is taken from the member because the parameter has already been moved from. This needs
// text to be declared before level in the class.
LogLine::LogLine(QString text) : text(std::move(text)), level(LogFileReader::level(this->text)) {}

namespace LogFileReader {

namespace {

bool isBlankByte(char byte)
{
    return byte == '\t' || byte == '\v' || byte == '\f' || byte == '\r' || byte == ' ';
}

bool isWhiteSpaceOnly(const QString &text)
{
    // QChar::isSpace is exactly Unicode's White_Space property.
    return std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c.isSpace(); });
}

bool isQueryBlank(QChar c)
{
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

} // namespace

// Works on raw bytes, without decoding. A line counts at its newline, or at the end of the data if
// it has none: "a\n \nb" gives 2.
qint64 countNonBlankLines(QByteArrayView bytes)
{
    qint64 count = 0;
    bool content = false;
    for (const char byte : bytes) {
        if (byte == '\n') {
            if (content)
                ++count;
            content = false;
        } else if (!isBlankByte(byte)) {
            content = true;
        }
    }
    if (content)
        ++count;
    return count;
}

LogLine::Level level(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // Five tag bytes starting at offset 23 need at least 28 bytes. The offset counts UTF-8 bytes,
    // not characters. A tag here beats one elsewhere, so " [I] " at 23 with " [E] " later on is
    // Info.
    if (bytes.size() >= 28) {
        const char *tag = bytes.constData() + 23;
        if (std::memcmp(tag, " [E] ", 5) == 0)
            return LogLine::Level::Error;
        if (std::memcmp(tag, " [I] ", 5) == 0)
            return LogLine::Level::Info;
        if (std::memcmp(tag, " [D] ", 5) == 0)
            return LogLine::Level::Debug;
    }
    // Without a tag in the fixed place, one anywhere decides. Error is tried first and Debug
    // before Info, so a line holding both " [D] " and " [I] " is Debug.
    if (bytes.contains(" [E] "))
        return LogLine::Level::Error;
    if (bytes.contains(" [D] "))
        return LogLine::Level::Debug;
    if (bytes.contains(" [I] "))
        return LogLine::Level::Info;
    return LogLine::Level::Plain;
}

LogFileContents read(const QString &path, Extent extent, qsizetype maxLines, qint64 maxBytes)
{
    // Read, not mapped: a file cut short under a mapping would crash the reader.
    if (QFileInfo(path).isDir())
        return LogFileContents::empty();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return LogFileContents::empty();
    const QByteArray data = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return LogFileContents::empty();

    const bool whole = extent == Extent::Whole;
    const qint64 fileLines = countNonBlankLines(data);
    const qint64 size = data.size();
    // With 1000 bytes and a limit of 300 the tail starts at 700. A negative limit counts as 0.
    const qint64 start = (whole || maxBytes >= size) ? 0 : size - std::max<qint64>(maxBytes, 0);

    std::vector<QByteArrayView> pieces;
    const char *const begin = data.constData();
    qint64 pieceStart = start;
    // Runs up to size itself, so a last line without a newline is closed too. Empty pieces are
    // skipped. The pieces point into data and copy nothing.
    for (qint64 i = start; i <= size; ++i) {
        if (i == size || begin[i] == '\n') {
            if (i > pieceStart)
                pieces.emplace_back(begin + pieceStart, i - pieceStart);
            pieceStart = i + 1;
        }
    }

    bool isTail = false;
    std::size_t first = 0;
    // The cut may fall inside a line, so the first piece is never trusted.
    if (start > 0 && !pieces.empty()) {
        first = 1;
        isTail = true;
    }
    // Twice the line limit leaves room for blank pieces, which are dropped only after decoding.
    // For 100 lines the last 200 pieces are decoded, and the final trim cuts the result to 100.
    const std::size_t pieceLimit = std::size_t(std::max<qsizetype>(maxLines, 0)) * 2;
    if (!whole && pieces.size() - first > pieceLimit) {
        first = pieces.size() - pieceLimit;
        isTail = true;
    }

    QList<LogLine> lines;
    lines.reserve(qsizetype(pieces.size() - first));
    for (std::size_t i = first; i < pieces.size(); ++i) {
        QString text = QString::fromUtf8(pieces[i]);
        if (text.endsWith(QLatin1Char('\r')))
            text.chop(1);
        if (isWhiteSpaceOnly(text))
            continue;
        // Worked out before the move below, since the order in which arguments are evaluated is
        // not fixed.
        LogLine::Level lineLevel = level(text);
        lines.append(LogLine(std::move(text), lineLevel));
    }
    if (!whole && lines.size() > std::max<qsizetype>(maxLines, 0)) {
        lines.remove(0, lines.size() - std::max<qsizetype>(maxLines, 0));
        isTail = true;
    }
    // The byte count can be higher than the lines kept even for a whole file: a line of only
    // no-break spaces counts there but is dropped here.
    const qint64 total = std::max<qint64>(fileLines, lines.size());
    return LogFileContents(std::move(lines), isTail, total);
}

QList<LogLine> filter(const QList<LogLine> &lines, bool showError, bool showInfo, bool showDebug, const QString &query)
{
    qsizetype from = 0;
    qsizetype to = query.size();
    while (from < to && isQueryBlank(query[from]))
        ++from;
    while (to > from && isQueryBlank(query[to - 1]))
        --to;
    // Only blanks at the ends go. A query of nothing but blanks becomes empty and lets each line
    // of a shown level pass.
    const QString trimmed = query.mid(from, to - from);

    QList<LogLine> passed;
    for (const LogLine &line : lines) {
        bool shown = false;
        switch (line.level) {
        case LogLine::Level::Error:
            shown = showError;
            break;
        case LogLine::Level::Debug:
            shown = showDebug;
            break;
        case LogLine::Level::Info:
        // Lines without a tag have no switch of their own and follow the Info one.
        case LogLine::Level::Plain:
            shown = showInfo;
            break;
        }
        if (!shown)
            continue;
        if (trimmed.isEmpty() || line.text.contains(trimmed, Qt::CaseInsensitive))
            passed.append(line);
    }
    return passed;
}

} // namespace LogFileReader

} // namespace quil
