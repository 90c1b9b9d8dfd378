/*
 * Edits template XML as text instead of rebuilding it from a parsed model, so what an edit does
 * not touch stays as it was. An operation reads the source, finds layers with regular expressions,
 * changes them in memory and writes the destination once at the end. Positions count matches from
 * 0 in file order. Replacements run from the last match to the first, because offsets refer to the
 * text as it was when searched. Expected failures are thrown as SerializerError, and those raised
 * before the write leave the destination untouched.
 */
#include "QuilCore/QuilTemplateSerializer.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/FileSystem.h>
#include <QuilPlatform/PlatformError.h>

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>

#include <cmath>
#include <limits>

namespace quil {

using SerializerError = QuilTemplateSerializer::SerializerError;

// ---- errors

SerializerError::SerializerError(Kind kind) : m_kind(kind) {}

SerializerError SerializerError::cannotReadSource(QString path, std::optional<QString> underlying)
{
    SerializerError error(Kind::CannotReadSource);
    error.m_path = std::move(path);
    error.m_underlying = std::move(underlying);
    // The text is built last, because description() reads the fields set above.
    error.m_text = error.description().toStdString();
    return error;
}

SerializerError SerializerError::layerCountMismatch(qint64 found, qint64 requestedMaxIndex)
{
    SerializerError error(Kind::LayerCountMismatch);
    error.m_found = found;
    error.m_requestedMaxIndex = requestedMaxIndex;
    error.m_text = error.description().toStdString();
    return error;
}

SerializerError SerializerError::writeFailed(QString path, QString underlying)
{
    SerializerError error(Kind::WriteFailed);
    error.m_path = std::move(path);
    error.m_underlying = std::move(underlying);
    error.m_text = error.description().toStdString();
    return error;
}

SerializerError SerializerError::regexInitFailed()
{
    SerializerError error(Kind::RegexInitFailed);
    error.m_text = error.description().toStdString();
    return error;
}

QString SerializerError::description() const
{
    // There is no default branch, so a compiler can warn when a new kind is not handled here.
    switch (m_kind) {
    case Kind::CannotReadSource:
        return QStringLiteral("Could not read source XML at ") + m_path
               + (m_underlying ? QStringLiteral(": ") + *m_underlying : QString());
    case Kind::LayerCountMismatch:
        return QStringLiteral("XML has %1 <layer> elements but edit references index %2")
            .arg(m_found)
            .arg(m_requestedMaxIndex);
    case Kind::WriteFailed:
        return QStringLiteral("Failed to write ") + m_path + QStringLiteral(": ") + m_underlying.value_or(QString());
    case Kind::RegexInitFailed:
        return QStringLiteral("Internal: frame-attribute regex failed to compile");
    }
    return {};
}

// ---- text forms

namespace {

// Rounded halves away from zero; values without an integer form (not finite,
// beyond 64 bits) are written as 0 rather than as text no reader accepts.
qint64 roundedInteger(double value)
{
    // The limit lies just below 2^63, about 9.223e18, so the rounded result fits into 64 bits.
    if (!std::isfinite(value) || std::abs(value) >= 9.2e18)
        return 0;
    return std::llround(value);
}

int channel(double value)
{
    // NaN has to leave first: clamp would pass it through, and converting it to int is undefined.
    if (std::isnan(value))
        return 0;
    // 0.5 gives 127.5, which rounds to 128. 1.2 gives 306 and is clamped to 255.
    const double scaled = std::round(value * 255);
    return int(std::clamp(scaled, 0.0, 255.0));
}

} // namespace

QString QuilTemplateSerializer::numberText(double value)
{
    if (std::isfinite(value)) {
        const double rounded = std::round(value);
        // Whole numbers below a thousand million are written without a fraction or exponent: 16.0
        // gives "16", and negative zero gives "0".
        if (rounded == value && std::abs(value) < 1e9)
            return QString::number(qint64(rounded));
    }
    // Fifteen significant digits hide binary rounding noise: 0.1 + 0.2 gives "0.3" and not
    // "0.30000000000000004".
    return QString::asprintf("%.15g", value);
}

QString QuilTemplateSerializer::frameText(const QRectF &frame)
{
    // A negative width or height is turned round first: x 100 with width -40 becomes x 60 with
    // width 40, so the written sizes are not negative.
    const QRectF r = frame.normalized();
    return QStringLiteral("{{%1, %2}, {%3, %4}}")
        .arg(roundedInteger(r.x()))
        .arg(roundedInteger(r.y()))
        .arg(roundedInteger(r.width()))
        .arg(roundedInteger(r.height()));
}

QString QuilTemplateSerializer::colorText(const QColor &color)
{
    float c[4] = {0, 0, 0, 1};
    switch (color.spec()) {
    case QColor::Invalid:
        // An invalid colour keeps the initial values and is written as opaque black, "#000000FF".
        break;
    case QColor::Cmyk:
        // Four components in a space that is not RGB are written as if they were.
        color.getCmykF(&c[0], &c[1], &c[2], &c[3]);
        break;
    case QColor::Rgb:
    case QColor::ExtendedRgb:
        color.getRgbF(&c[0], &c[1], &c[2], &c[3]);
        break;
    case QColor::Hsv:
    case QColor::Hsl:
        color.toRgb().getRgbF(&c[0], &c[1], &c[2], &c[3]);
        break;
    }
    // Alpha comes last, which is the order that parseColor() reads: opaque red is "#FF0000FF".
    // Qt's own eight-digit form puts alpha first, so the two must not be mixed.
    return QString::asprintf("#%02X%02X%02X%02X", channel(c[0]), channel(c[1]), channel(c[2]), channel(c[3]));
}

QString QuilTemplateSerializer::xmlEscaped(const QString &text)
{
    QString out = text;
    // The ampersand has to be replaced first, or the "&lt;" made from "<" would turn into
    // "&amp;lt;". Quotes are left alone, so the result suits element text and not attribute
    // values.
    out.replace(u'&', QStringLiteral("&amp;"));
    out.replace(u'<', QStringLiteral("&lt;"));
    out.replace(u'>', QStringLiteral("&gt;"));
    return out;
}

QString QuilTemplateSerializer::flagText(bool value)
{
    return value ? QStringLiteral("yes") : QStringLiteral("no");
}

// The settings become attributes and the on/off flag becomes the element's text, as the template
// parser expects. An offset of 3 by -3 is written as "{3, -3}", which parseSize() reads back.
QString QuilTemplateSerializer::shadowElement(const QuilShadowAttrs &shadow)
{
    return QStringLiteral("<shadow blur=\"") + numberText(shadow.blur) + QStringLiteral("\" color=\"")
           + colorText(shadow.color) + QStringLiteral("\" offset=\"{") + numberText(shadow.offset.width())
           + QStringLiteral(", ") + numberText(shadow.offset.height()) + QStringLiteral("}\">")
           + flagText(shadow.enabled) + QStringLiteral("</shadow>");
}

QString QuilTemplateSerializer::borderElement(const QuilBorderAttrs &border)
{
    return QStringLiteral("<border clipsContent=\"") + flagText(border.clipsContent) + QStringLiteral("\" color=\"")
           + colorText(border.color) + QStringLiteral("\" width=\"") + numberText(border.width)
           + QStringLiteral("\">") + flagText(border.enabled) + QStringLiteral("</border>");
}

QString QuilTemplateSerializer::backgroundElement(const QuilBackgroundAttrs &background)
{
    return QStringLiteral("<background color=\"") + colorText(background.color) + QStringLiteral("\">")
           + flagText(background.enabled) + QStringLiteral("</background>");
}

// ---- reading, writing and finding

namespace {

// A self-closing layer tag is a block of its own: read as an open tag, it
// would run on to the next layer's end tag and merge the two, so an edit by
// position would hit the wrong layer and a removal would delete both. As its
// own block it keeps the positions the template reader gives, has no children
// to edit, and is removed alone.
const QString kLayerBlock = QStringLiteral(R"(<layer\b[^>]*/>|<layer\b[^>]*>[\s\S]*?</layer>)");

QString readSource(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw SerializerError::cannotReadSource(path, file.errorString());
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw SerializerError::cannotReadSource(path, file.errorString());
    // A byte-order mark stays text, so that it is written back as it was.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    QString text = decoder.decode(bytes);
    // Invalid bytes would come back as replacement characters and be written over the originals,
    // so such a file is refused.
    if (decoder.hasError())
        throw SerializerError::cannotReadSource(path, QStringLiteral("The file is not valid UTF-8 text."));
    return text;
}

void writeDestination(const QString &path, const QString &text)
{
    try {
        FileSystem::writeAtomically(path, text.toUtf8());
    } catch (const PlatformError &error) {
        // The platform's error is translated, so callers need to handle only one error type for a
        // failed write.
        throw SerializerError::writeFailed(path, error.description());
    }
}

// The patterns are ICU's in the photo system; Unicode properties make \b and
// \s mean what they mean there.
std::optional<QRegularExpression> compile(const QString &pattern)
{
    QRegularExpression expression(pattern, QRegularExpression::UseUnicodePropertiesOption);
    if (!expression.isValid())
        return std::nullopt;
    return expression;
}

QRegularExpression compileOrThrow(const QString &pattern)
{
    std::optional<QRegularExpression> expression = compile(pattern);
    if (!expression) {
        // The error's fixed text does not name the pattern, so the log keeps it.
        Log::shared().info("quil", QStringLiteral("template serializer: pattern [%1] does not compile").arg(pattern));
        throw SerializerError::regexInitFailed();
    }
    return *expression;
}

// Collects the matches before an edit begins. A match keeps its own copy of the searched text, so
// captured() still gives the old block while the caller changes the string.
QList<QRegularExpressionMatch> allMatches(const QRegularExpression &expression, const QString &text)
{
    QList<QRegularExpressionMatch> matches;
    QRegularExpressionMatchIterator it = expression.globalMatch(text);
    while (it.hasNext())
        matches.append(it.next());
    return matches;
}

template<typename Map>
void checkCount(const Map &map, qsizetype found)
{
    if (map.isEmpty())
        return;
    // QMap is sorted by key, so the last key is the largest. With 3 matches the valid positions
    // are 0 to 2, and a key of 3 throws.
    const qint64 largest = map.lastKey();
    if (largest >= found)
        throw SerializerError::layerCountMismatch(found, largest);
}

// ---- edits inside one layer block

// A new child line goes just before the block's own closing line; a block
// closed on the line of its last child gets none.
void insertChildElement(QString &block, const QString &element)
{
    const auto closing = compile(QStringLiteral(R"((?m)^([ \t]*)</layer>)"));
    if (!closing)
        return;
    const QRegularExpressionMatch match = closing->match(block);
    if (!match.hasMatch())
        return;
    // The insertion point is the start of the closing line, so that line stays whole. If it is
    // indented by 8 spaces, the new child gets 12.
    block.insert(match.capturedStart(), match.captured(1) + QStringLiteral("    ") + element + u'\n');
}

// Puts the replacement in place of the first match and returns whether there was one, so that
// callers can insert the element instead.
bool replaceFirst(QString &block, const QString &pattern, const QString &replacement)
{
    const auto expression = compile(pattern);
    if (!expression)
        return false;
    const QRegularExpressionMatch match = expression->match(block);
    if (!match.hasMatch())
        return false;
    // Replacing by offset keeps the text literal. A replacement made through the expression would
    // treat "\1" in a user's text as a reference to a group.
    block.replace(match.capturedStart(), match.capturedLength(), replacement);
    return true;
}

QString plainElement(const QString &name, const QString &value)
{
    return u'<' + name + u'>' + value + QStringLiteral("</") + name + u'>';
}

// The first plain element `name` (no attributes, no markup inside) gets `value`.
bool replacePlain(QString &block, const QString &name, const QString &value)
{
    return replaceFirst(block, u'<' + name + QStringLiteral(">[^<]*</") + name + u'>', plainElement(name, value));
}

// The value goes in as it stands, so the caller must escape it first.
void replaceOrInsertPlain(QString &block, const QString &name, const QString &value)
{
    if (!replacePlain(block, name, value))
        insertChildElement(block, plainElement(name, value));
}

// Replaces the whole element, so old attributes go with it. The new element has to carry all the
// attributes that should remain.
void replaceOrInsertAttributed(QString &block, const QString &name, const QString &element)
{
    if (!replaceFirst(block, u'<' + name + QStringLiteral(R"(\b[^>]*>[^<]*</)") + name + u'>', element))
        insertChildElement(block, element);
}

// Changes only the text between the font tags, so the size attribute survives. The name is escaped
// here, so callers pass it raw, and a block without a font element stays as it is.
void replaceFontName(QString &block, const QString &fontName)
{
    const auto expression = compile(QStringLiteral(R"((<font\b[^>]*>)[^<]*(</font>))"));
    if (!expression)
        return;
    const QRegularExpressionMatch match = expression->match(block);
    if (!match.hasMatch())
        return;
    block.replace(match.capturedStart(), match.capturedLength(),
                  match.captured(1) + QuilTemplateSerializer::xmlEscaped(fontName) + match.captured(2));
}

// Changes the size attribute if the font tag has one, and otherwise rebuilds the opening tag with
// a size at the end. A block without a font tag is left alone.
void replaceFontSize(QString &block, double fontSize)
{
    const QString size = QuilTemplateSerializer::numberText(fontSize);
    if (const auto withSize = compile(QStringLiteral(R"((<font\b[^>]*\bsize=")[^"]*("))"))) {
        const QRegularExpressionMatch match = withSize->match(block);
        if (match.hasMatch()) {
            // The two groups hold what surrounds the old number, including its quotes, so the
            // tag's other attributes stay as they were.
            block.replace(match.capturedStart(), match.capturedLength(), match.captured(1) + size + match.captured(2));
            return;
        }
    }
    const auto opening = compile(QStringLiteral(R"(<font\b([^>]*)>)"));
    if (!opening)
        return;
    const QRegularExpressionMatch match = opening->match(block);
    if (!match.hasMatch())
        return;
    // Blanks at the ends are trimmed so that the parts can be joined with single spaces. A tag
    // <font name="x" /> is reduced to name="x" and a slash, and becomes <font name="x" size="12"/>
    // for size 12.
    QString attributes = match.captured(1);
    while (!attributes.isEmpty() && (attributes.front() == u' ' || attributes.front() == u'\t'))
        attributes.remove(0, 1);
    while (!attributes.isEmpty() && (attributes.back() == u' ' || attributes.back() == u'\t'))
        attributes.chop(1);
    // An empty element (<font/>) keeps its closing slash last, or the file
    // would no longer be XML.
    QString close = QStringLiteral(">");
    if (attributes.endsWith(u'/')) {
        attributes.chop(1);
        while (!attributes.isEmpty() && (attributes.back() == u' ' || attributes.back() == u'\t'))
            attributes.chop(1);
        close = QStringLiteral("/>");
    }
    // A tag without attributes gets a form of its own: <font> becomes <font size="12">.
    const QString tag = attributes.isEmpty()
                            ? QStringLiteral("<font size=\"") + size + u'"' + close
                            : QStringLiteral("<font ") + attributes + QStringLiteral(" size=\"") + size + u'"' + close;
    block.replace(match.capturedStart(), match.capturedLength(), tag);
}

// A template, because textbox and stamp edits are separate types that share these field names. A
// field left unset leaves its element untouched.
template<typename Edits>
void editCommonTail(QString &block, const Edits &edits)
{
    using S = QuilTemplateSerializer;
    if (edits.color)
        replaceOrInsertPlain(block, QStringLiteral("color"), S::colorText(*edits.color));
    // The alignment is escaped like every other text: a raw "<" or "&" would
    // leave a file no reader accepts.
    if (edits.textAlignment)
        replaceOrInsertPlain(block, QStringLiteral("textAlignment"), S::xmlEscaped(*edits.textAlignment));
    if (edits.rotation)
        replaceOrInsertPlain(block, QStringLiteral("rotation"), S::numberText(*edits.rotation));
    // Shadow, border and background carry attributes, which the plain pattern would not match, so
    // they go through the attributed form.
    if (edits.shadow)
        replaceOrInsertAttributed(block, QStringLiteral("shadow"), S::shadowElement(*edits.shadow));
    if (edits.border)
        replaceOrInsertAttributed(block, QStringLiteral("border"), S::borderElement(*edits.border));
    if (edits.background)
        replaceOrInsertAttributed(block, QStringLiteral("background"), S::backgroundElement(*edits.background));
}

// Works on its own copy of the block, which editBlocks() then compares with the original.
QString editedTextbox(QString block, const QuilTemplateSerializer::TextboxEdits &edits)
{
    using S = QuilTemplateSerializer;
    // The text is replaced only where a string element exists. Stamps differ here, since
    // editedStamp() adds a missing one.
    if (edits.string)
        replacePlain(block, QStringLiteral("string"), S::xmlEscaped(*edits.string));
    if (edits.fontName)
        replaceFontName(block, *edits.fontName);
    if (edits.fontSize)
        replaceFontSize(block, *edits.fontSize);
    editCommonTail(block, edits);
    return block;
}

QString editedStamp(QString block, const QuilTemplateSerializer::StampEdits &edits)
{
    using S = QuilTemplateSerializer;
    // Unlike the font edits further down, the elements from here to hideImageNumber are added when
    // the block lacks them.
    if (edits.key)
        replaceOrInsertPlain(block, QStringLiteral("key"), S::xmlEscaped(*edits.key));
    if (edits.stringFormat)
        replaceOrInsertPlain(block, QStringLiteral("string"), S::xmlEscaped(*edits.stringFormat));
    if (edits.prefixString)
        replaceOrInsertPlain(block, QStringLiteral("prefixString"), S::xmlEscaped(*edits.prefixString));
    if (edits.hideExtension)
        replaceOrInsertPlain(block, QStringLiteral("hideExtension"), S::flagText(*edits.hideExtension));
    if (edits.hideImageNumber)
        replaceOrInsertPlain(block, QStringLiteral("hideImageNumber"), S::flagText(*edits.hideImageNumber));
    if (edits.fontName)
        replaceFontName(block, *edits.fontName);
    if (edits.fontSize)
        replaceFontSize(block, *edits.fontSize);
    editCommonTail(block, edits);
    return block;
}

// Edits layer blocks from the last to the first, so earlier positions hold.
template<typename Edits, typename Edit>
void editBlocks(QString &text, const QMap<qint64, Edits> &edits, Edit edit)
{
    // Leaving before the search means that an empty map cannot cause a count error, even for a
    // template without layers.
    if (edits.isEmpty())
        return;
    const QRegularExpression blockPattern = compileOrThrow(kLayerBlock);
    const QList<QRegularExpressionMatch> blocks = allMatches(blockPattern, text);
    // The count is checked before the first change, so a position that is too large stops the edit
    // as a whole.
    checkCount(edits, blocks.size());
    for (qsizetype i = blocks.size() - 1; i >= 0; --i) {
        const auto found = edits.constFind(i);
        if (found == edits.cend())
            continue;
        const QString block = blocks[i].captured();
        const QString changed = edit(block, *found);
        // Blocks that come out the same are not written back.
        if (changed != block)
            text.replace(blocks[i].capturedStart(), blocks[i].capturedLength(), changed);
    }
}

// Changes one attribute in the matched tags. The pattern's first group must cover exactly the
// value, because only that part is replaced and the quotes around it stay.
template<typename Value, typename Text>
void editAttribute(QString &text, const QString &pattern, const QMap<qint64, Value> &values, Text toText)
{
    if (values.isEmpty())
        return;
    const QList<QRegularExpressionMatch> tags = allMatches(compileOrThrow(pattern), text);
    checkCount(values, tags.size());
    for (qsizetype i = tags.size() - 1; i >= 0; --i) {
        const auto found = values.constFind(i);
        if (found != values.cend())
            text.replace(tags[i].capturedStart(1), tags[i].capturedLength(1), toText(*found));
    }
}

// The new layer goes just before the first line that closes the layout.
void insertBeforeLayoutClose(const QString &source, const QString &destination,
                             const std::function<QString(const QString &indentation)> &layerText)
{
    QString text = readSource(source);
    // The match begins at the start of the line and captures its indentation, so the closing tag
    // must be the first thing on its line.
    const QRegularExpressionMatch match = compileOrThrow(QStringLiteral(R"((?m)^([ \t]*)</layout>)")).match(text);
    if (!match.hasMatch()) {
        // The error's fixed text speaks of a pattern; say what really happened.
        Log::shared().info("quil", QStringLiteral("template serializer: [%1] has no line closing its layout, so no "
                                                  "layer can be added")
                                       .arg(source));
        throw SerializerError::regexInitFailed();
    }
    // The layer text has to end with a newline, or the closing layout tag would be pushed onto the
    // layer's last line.
    text.insert(match.capturedStart(), layerText(match.captured(1)));
    writeDestination(destination, text);
}

// The type goes into the attribute without escaping, so it has to be a plain word. The callers
// here pass fixed names.
QString openingTag(const QString &type, const QRectF &frame, qint64 zindex)
{
    return QStringLiteral("<layer type=\"") + type + QStringLiteral("\" frame=\"")
           + QuilTemplateSerializer::frameText(frame) + QStringLiteral("\" zindex=\"") + QString::number(zindex)
           + QStringLiteral("\">");
}

// Image, textbox and stamp layers use these fixed indents, while appendGraphicLayer() derives its
// own from the closing layout tag.
const QString kLayerIndent = QStringLiteral("        ");
const QString kChildIndent = QStringLiteral("            ");

QString fontLine(double fontSize, const QString &fontName)
{
    return kChildIndent + QStringLiteral("<font size=\"") + QuilTemplateSerializer::numberText(fontSize)
           + QStringLiteral("\">") + QuilTemplateSerializer::xmlEscaped(fontName) + QStringLiteral("</font>\n");
}

// Escapes the value itself, unlike plainElement(), so callers pass raw text. Escaping it
// beforehand would turn "&" into "&amp;amp;".
QString childLine(const QString &name, const QString &value)
{
    return kChildIndent + plainElement(name, QuilTemplateSerializer::xmlEscaped(value)) + u'\n';
}

} // namespace

// Applies the kinds of edit one after another to the text in memory and writes once. Each step
// searches again, because the step before may have moved the offsets. A position that is out of
// range in one step therefore leaves the destination unwritten, even if earlier steps succeeded.
void QuilTemplateSerializer::apply(const QString &source, const QString &destination,
                                   const QMap<qint64, QRectF> &frames, const QMap<qint64, QString> &filepaths,
                                   const QMap<qint64, qint64> &zindexes,
                                   const QMap<qint64, TextboxEdits> &textboxEdits,
                                   const QMap<qint64, StampEdits> &stampEdits)
{
    QString text = readSource(source);
    if (!filepaths.isEmpty()) {
        const QList<QRegularExpressionMatch> blocks = allMatches(compileOrThrow(kLayerBlock), text);
        checkCount(filepaths, blocks.size());
        const QRegularExpression filepath = compileOrThrow(QStringLiteral("<filepath>[^<]*</filepath>"));
        for (qsizetype i = blocks.size() - 1; i >= 0; --i) {
            const auto found = filepaths.constFind(i);
            if (found == filepaths.cend())
                continue;
            // The search stays inside one block, so a layer without a filepath cannot take the
            // element of the next one. Such a layer is left unchanged.
            const QRegularExpressionMatch element = filepath.match(blocks[i].captured());
            if (!element.hasMatch())
                continue;
            // The element's offset counts from the start of its block: a block at 200 with the
            // element at 35 is changed at 235.
            text.replace(blocks[i].capturedStart() + element.capturedStart(), element.capturedLength(),
                         QStringLiteral("<filepath>") + xmlEscaped(*found) + QStringLiteral("</filepath>"));
        }
    }
    // The pattern contains a parenthesis followed by a quote, which would end a plain raw string,
    // hence the "re" delimiter.
    editAttribute(text, QStringLiteral(R"re(<layer\b[^>]*?\bzindex="([^"]*)")re"), zindexes,
                  [](qint64 zindex) { return QString::number(zindex); });
    editAttribute(text, QStringLiteral(R"re(<layer\b[^>]*?\bframe="([^"]*)")re"), frames,
                  [](const QRectF &frame) { return frameText(frame); });
    // Positions in both edit maps count all layer blocks, not just textboxes or stamps. The
    // layer's type is not checked, so the caller must put an edit into the map that fits it.
    editBlocks(text, textboxEdits, editedTextbox);
    editBlocks(text, stampEdits, editedStamp);
    writeDestination(destination, text);
}

void QuilTemplateSerializer::applyFrames(const QString &source, const QString &destination,
                                         const QMap<qint64, QRectF> &frames)
{
    apply(source, destination, frames, {}, {}, {}, {});
}

void QuilTemplateSerializer::appendGraphicLayer(const QString &source, const QString &destination,
                                                const QRectF &frame, qint64 zindex, const QString &filepath,
                                                bool hasMovableFrame, bool hasReplaceableContent)
{
    insertBeforeLayoutClose(source, destination, [&](const QString &indentation) {
        // With the closing layout tag indented by 4 spaces the layer gets 8 and its children 12.
        const QString layer = indentation + QStringLiteral("    ");
        const QString child = indentation + QStringLiteral("        ");
        QString text = layer + openingTag(QStringLiteral("graphic"), frame, zindex) + u'\n';
        text += child + plainElement(QStringLiteral("filepath"), xmlEscaped(filepath)) + u'\n';
        // The flags are written only when set, because the template parser takes a missing element
        // as false.
        if (hasMovableFrame)
            text += child + QStringLiteral("<hasMovableFrame>yes</hasMovableFrame>\n");
        if (hasReplaceableContent)
            text += child + QStringLiteral("<hasReplaceableContent>yes</hasReplaceableContent>\n");
        return text + layer + QStringLiteral("</layer>\n");
    });
}

void QuilTemplateSerializer::appendImageLayer(const QString &source, const QString &destination, const QRectF &frame,
                                              qint64 zindex, const QString &key, const QString &filepath)
{
    const QString text = kLayerIndent + openingTag(QStringLiteral("image"), frame, zindex) + u'\n'
                         + childLine(QStringLiteral("key"), key) + childLine(QStringLiteral("filepath"), filepath)
                         + kLayerIndent + QStringLiteral("</layer>\n");
    // The text is complete already, so the indentation of the closing layout tag is ignored.
    insertBeforeLayoutClose(source, destination, [&](const QString &) { return text; });
}

void QuilTemplateSerializer::appendTextboxLayer(const QString &source, const QString &destination,
                                                const QRectF &frame, qint64 zindex, const QString &string,
                                                const QString &fontName, double fontSize, const QString &color,
                                                const QString &textAlignment)
{
    // The colour arrives as text and is written as given, apart from escaping. It should have the
    // form that colorText() makes, such as "#FF0000FF", since the parser replaces an unreadable
    // colour with black.
    const QString text = kLayerIndent + openingTag(QStringLiteral("textbox"), frame, zindex) + u'\n'
                         + childLine(QStringLiteral("string"), string) + fontLine(fontSize, fontName)
                         + childLine(QStringLiteral("color"), color)
                         + childLine(QStringLiteral("textAlignment"), textAlignment) + kLayerIndent
                         + QStringLiteral("</layer>\n");
    insertBeforeLayoutClose(source, destination, [&](const QString &) { return text; });
}

void QuilTemplateSerializer::appendStampLayer(const QString &source, const QString &destination, const QRectF &frame,
                                              qint64 zindex, const QString &key, const QString &stringFormat,
                                              const QString &fontName, double fontSize, const QString &color,
                                              const QString &textAlignment)
{
    // The format goes into the string element, where the parser looks for it when it builds a
    // stamp layer.
    const QString text = kLayerIndent + openingTag(QStringLiteral("stamp"), frame, zindex) + u'\n'
                         + childLine(QStringLiteral("key"), key) + childLine(QStringLiteral("string"), stringFormat)
                         + fontLine(fontSize, fontName) + childLine(QStringLiteral("color"), color)
                         + childLine(QStringLiteral("textAlignment"), textAlignment) + kLayerIndent
                         + QStringLiteral("</layer>\n");
    insertBeforeLayoutClose(source, destination, [&](const QString &) { return text; });
}

void QuilTemplateSerializer::removeLayer(const QString &source, const QString &destination, qint64 index)
{
    QString text = readSource(source);
    const QList<QRegularExpressionMatch> blocks = allMatches(compileOrThrow(kLayerBlock), text);
    // Checked before the list is indexed. The error carries the number of blocks found and the
    // index asked for.
    if (index < 0 || index >= blocks.size())
        throw SerializerError::layerCountMismatch(blocks.size(), index);
    qsizetype start = blocks[index].capturedStart();
    qsizetype end = blocks[index].capturedEnd();
    // The cut grows back over the indentation and forward over one newline, so a layer on lines of
    // its own leaves no blank line. Text before it on the same line stops the loop and is kept.
    while (start > 0 && (text[start - 1] == u' ' || text[start - 1] == u'\t'))
        --start;
    if (end < text.size() && text[end] == u'\n')
        ++end;
    text.remove(start, end - start);
    writeDestination(destination, text);
}

} // namespace quil
