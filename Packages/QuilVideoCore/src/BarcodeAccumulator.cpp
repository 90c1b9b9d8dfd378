/*
 * Gathers key presses into a code and passes it to m_onCode when a line break arrives. feed()
 * splits its text into whole characters, and feedCharacter() appends each one, ends the code or
 * drops it on Escape. A pause longer than m_interKeyTimeout discards what was gathered before, so
 * a late line break reports nothing.
 */
#include "QuilVideoCore/BarcodeAccumulator.h"

#include <QTextBoundaryFinder>

namespace quil {

namespace {

char32_t firstScalar(const QString &character)
{
    if (character.size() >= 2 && character.at(0).isHighSurrogate() && character.at(1).isLowSurrogate())
        return QChar::surrogateToUcs4(character.at(0), character.at(1));
    return character.at(0).unicode();
}

bool isLineBreak(char32_t c)
{
    return c == 0x0A || c == 0x0B || c == 0x0C || c == 0x0D || c == 0x85 || c == 0x2028 || c == 0x2029;
}

} // namespace

BarcodeAccumulator::BarcodeAccumulator(std::chrono::duration<double> interKeyTimeout)
    : m_interKeyTimeout(interKeyTimeout)
{
}

void BarcodeAccumulator::feed(const QString &characters, TimePoint time)
{
    QTextBoundaryFinder graphemes(QTextBoundaryFinder::Grapheme, characters);
    qsizetype start = 0;
    while (start < characters.size()) {
        // A result that does not move forward means no further boundary, so the rest is taken as
        // one character and the loop still ends.
        qsizetype end = graphemes.toNextBoundary();
        if (end <= start)
            end = characters.size();
        feedCharacter(characters.mid(start, end - start), time);
        start = end;
    }
}

void BarcodeAccumulator::feedCharacter(const QString &character, TimePoint time)
{
    if (m_lastKeyAt && time - *m_lastKeyAt > m_interKeyTimeout)
        m_buffer.clear();
    const char32_t c = firstScalar(character);
    if (isLineBreak(c)) {
        flush();
        return;
    }
    if (character == QStringView(u"\x1b")) {
        reset();
        return;
    }
    if (!QChar::isSpace(c))
        m_buffer += character;
    // A space is not stored but still counts as a key press for the timeout.
    m_lastKeyAt = time;
}

void BarcodeAccumulator::flush()
{
    const QString code = m_buffer.trimmed();
    m_buffer.clear();
    m_lastKeyAt.reset();
    if (!code.isEmpty() && m_onCode)
        m_onCode(code);
}

void BarcodeAccumulator::reset()
{
    m_buffer.clear();
    m_lastKeyAt.reset();
}

} // namespace quil
