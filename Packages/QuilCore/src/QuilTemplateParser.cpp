/*
 * Reads a template XML file into a page size and a list of typed layers, and finds the sample
 * template. XML events drive one State object: start tags store attributes, text gathers in a
 * buffer, and end tags turn that buffer into fields of the current layer. The end tag of a layer
 * packs the fields into the struct chosen by its type attribute. Unreadable values fall back to
 * defaults, while a file that cannot be opened or parsed raises an error. State lives as long as
 * its parser, so each file needs a parser of its own.
 */
#include "QuilCore/QuilTemplateParser.h"

#include "TemplateXml.h"

#include "QuilCore/Bundle.h"
#include "QuilCore/SharedData.h"

#include <QuilLog/Log.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <clocale>
#include <cstdlib>

namespace quil {

namespace {

QColor opaqueBlack()
{
    return QColor::fromRgbF(0, 0, 0, 1);
}

QColor opaqueWhite()
{
    return QColor::fromRgbF(1, 1, 1, 1);
}

// Size and rectangle text: blanks and braces go, the rest splits at ",".
std::optional<QList<double>> numbersOf(const QString &text, qsizetype count)
{
    QString stripped;
    stripped.reserve(text.size());
    for (QChar c : text) {
        // Only spaces and braces are dropped. A tab stays in its piece, and parseNumber() then
        // refuses it.
        if (c != u' ' && c != u'{' && c != u'}')
            stripped.append(c);
    }
    // "{{10, 20}, {300, 400}}" becomes "10,20,300,400" and gives four pieces. How the braces nest
    // is not checked, and empty pieces are skipped, so "1,,2" counts as two.
    const QStringList pieces = stripped.split(u',', Qt::SkipEmptyParts);
    if (pieces.size() != count)
        return std::nullopt;
    QList<double> numbers;
    for (const QString &piece : pieces) {
        const std::optional<double> number = QuilTemplateParser::parseNumber(piece);
        // One unreadable number discards the whole list, so callers get either all values or none.
        if (!number)
            return std::nullopt;
        numbers.append(*number);
    }
    return numbers;
}

} // namespace

// description() reads m_kind and m_cause, so both have to be declared before m_text in the class.
QuilTemplateParser::QuilParseError::QuilParseError(Kind kind, std::optional<QString> cause)
    : m_kind(kind), m_cause(std::move(cause)), m_text(description().toStdString())
{
}

QString QuilTemplateParser::QuilParseError::description() const
{
    if (m_kind == Kind::CannotOpen)
        return QStringLiteral("Could not open XML file");
    return QStringLiteral("XML parse failed: ") + m_cause.value_or(QStringLiteral("unknown"));
}

// Holds what has been read so far. The size and the layers build up over the whole file, the
// current fields belong to the open layer and are reset by startLayer(), and the pending fields
// carry attributes from a start tag to its end tag.
struct QuilTemplateParser::State {
    QSizeF size{0, 0};
    QList<QuilLayer> layers;
    std::optional<QString> currentLayerType;
    QRectF currentLayerFrame;
    qint64 currentLayerZindex = 0;
    std::optional<QString> currentFilepath;
    std::optional<QString> currentKey;
    std::optional<QString> currentString;
    std::optional<QString> currentFontName;
    // Zero stands for "not given", and finishLayer() replaces it with its default size.
    double currentFontSize = 0;
    std::optional<QColor> currentColor;
    QuilGravity currentGravity = QuilGravity::Fill;
    bool currentHasMovableFrame = false;
    bool currentHasReplaceableContent = false;
    std::optional<QString> currentTextAlignment;
    bool currentHideExtension = false;
    bool currentHideImageNumber = false;
    std::optional<QString> currentPrefixString;
    bool currentExcludeFromPrintToFile = false;
    bool currentExcludeFromPrintToPrinter = false;
    double currentRotation = 0;
    bool currentAutorotate = false;
    double currentTextOpacity = 1.0;
    double pendingShadowBlur = 0;
    std::optional<QColor> pendingShadowColor;
    QSizeF pendingShadowOffset{0, 0};
    std::optional<QuilShadowAttrs> currentShadow;
    bool pendingBorderClipsContent = false;
    std::optional<QColor> pendingBorderColor;
    double pendingBorderWidth = 0;
    std::optional<QuilBorderAttrs> currentBorder;
    std::optional<QColor> pendingBackgroundColor;
    std::optional<QuilBackgroundAttrs> currentBackground;
    // Text gathered since the latest start tag.
    QString currentText;

    void startLayer(const QXmlStreamAttributes &attributes);
    void finishLayer();
    void start(const QString &name, const QXmlStreamAttributes &attributes);
    void end(const QString &name);
};

// Prepares the fields for a new layer. The pending fields are left alone, because the start tag
// that uses them overwrites its whole group.
void QuilTemplateParser::State::startLayer(const QXmlStreamAttributes &attributes)
{
    currentLayerType = attributes.hasAttribute(QLatin1String("type")) ? std::optional<QString>(attributes.value(QLatin1String("type")).toString())
                                                        : std::nullopt;
    // An unreadable frame becomes an empty rectangle at the origin and an unreadable zindex
    // becomes 0, so the layer itself is kept.
    currentLayerFrame = parseRect(attributes.value(QLatin1String("frame")).toString()).value_or(QRectF());
    currentLayerZindex = parseInteger(attributes.value(QLatin1String("zindex")).toString()).value_or(0);
    // Without these resets a layer that lacks an element would inherit the value of the layer
    // before it.
    currentFilepath.reset();
    currentKey.reset();
    currentString.reset();
    currentFontName.reset();
    currentTextAlignment.reset();
    currentPrefixString.reset();
    currentColor.reset();
    currentShadow.reset();
    currentBorder.reset();
    currentBackground.reset();
    currentFontSize = 0;
    currentRotation = 0;
    currentTextOpacity = 1.0;
    currentGravity = QuilGravity::Fill;
    currentHasMovableFrame = false;
    currentHasReplaceableContent = false;
    currentHideExtension = false;
    currentHideImageNumber = false;
    currentExcludeFromPrintToFile = false;
    currentExcludeFromPrintToPrinter = false;
    currentAutorotate = false;
}

void QuilTemplateParser::State::start(const QString &name, const QXmlStreamAttributes &attributes)
{
    // Clearing here and not at end tags means that text before a nested element is lost:
    // "<a>x<b>y</b>z</a>" leaves "yz" when a ends.
    currentText.clear();
    if (name == u"layout") {
        // An unreadable size leaves the former value in place, which is 0 by 0 at the beginning.
        if (const auto read = parseSize(attributes.value(QLatin1String("size")).toString()))
            size = *read;
    } else if (name == u"layer") {
        startLayer(attributes);
    } else if (name == u"font") {
        if (const auto read = parseNumber(attributes.value(QLatin1String("size")).toString()))
            currentFontSize = *read;
    } else if (name == u"shadow") {
        // The attributes come with the start tag, but the on/off flag is the element's text and is
        // known only in end(). Until then the values wait in the pending fields.
        pendingShadowBlur = parseNumber(attributes.value(QLatin1String("blur")).toString()).value_or(0);
        pendingShadowColor = parseColor(attributes.value(QLatin1String("color")).toString());
        pendingShadowOffset = parseSize(attributes.value(QLatin1String("offset")).toString()).value_or(QSizeF(0, 0));
    } else if (name == u"border") {
        // A missing clipsContent attribute counts as "no".
        pendingBorderClipsContent = parseFlag(attributes.hasAttribute(QLatin1String("clipsContent"))
                                                  ? attributes.value(QLatin1String("clipsContent")).toString()
                                                  : QStringLiteral("no"));
        pendingBorderColor = parseColor(attributes.value(QLatin1String("color")).toString());
        pendingBorderWidth = parseNumber(attributes.value(QLatin1String("width")).toString()).value_or(0);
    } else if (name == u"background") {
        pendingBackgroundColor = parseColor(attributes.value(QLatin1String("color")).toString());
    }
}

void QuilTemplateParser::State::end(const QString &name)
{
    const QString text = trimmedText(currentText);
    // The child elements have already ended at this point, so the current fields are complete.
    if (name == u"layer") {
        finishLayer();
    } else if (name == u"filepath") {
        currentFilepath = text;
    } else if (name == u"key") {
        currentKey = text;
    } else if (name == u"string") {
        currentString = text;
    } else if (name == u"font") {
        currentFontName = text;
    } else if (name == u"color") {
        // An unreadable colour leaves the field empty, and finishLayer() then uses black.
        currentColor = parseColor(text);
    } else if (name == u"gravity") {
        currentGravity = quilGravity(text);
    } else if (name == u"hasMovableFrame") {
        currentHasMovableFrame = parseFlag(text);
    } else if (name == u"hasReplaceableContent") {
        currentHasReplaceableContent = parseFlag(text);
    } else if (name == u"textAlignment") {
        currentTextAlignment = text;
    } else if (name == u"hideExtension") {
        currentHideExtension = parseFlag(text);
    } else if (name == u"hideImageNumber") {
        currentHideImageNumber = parseFlag(text);
    } else if (name == u"prefixString") {
        currentPrefixString = text;
    } else if (name == u"excludeFromPrintToFile") {
        currentExcludeFromPrintToFile = parseFlag(text);
    } else if (name == u"excludeFromPrintToPrinter") {
        currentExcludeFromPrintToPrinter = parseFlag(text);
    } else if (name == u"rotation") {
        currentRotation = parseNumber(text).value_or(0);
    } else if (name == u"autorotate") {
        currentAutorotate = parseFlag(text);
    } else if (name == u"textOpacity") {
        currentTextOpacity = parseNumber(text).value_or(1);
    } else if (name == u"shadow") {
        // A shadow element whose text is "no" still stores a shadow with its flag off. That
        // differs from a layer without the element, whose currentShadow stays empty.
        currentShadow = QuilShadowAttrs{parseFlag(text), pendingShadowBlur, pendingShadowColor.value_or(opaqueBlack()),
                                        pendingShadowOffset};
    } else if (name == u"border") {
        currentBorder = QuilBorderAttrs{parseFlag(text), pendingBorderClipsContent,
                                        pendingBorderColor.value_or(opaqueBlack()), pendingBorderWidth};
    } else if (name == u"background") {
        // An unreadable or missing background colour becomes white, whereas shadows and borders
        // fall back to black.
        currentBackground = QuilBackgroundAttrs{parseFlag(text), pendingBackgroundColor.value_or(opaqueWhite())};
    }
}

// Turns the current fields into one layer and appends it. A missing type, or one outside the five
// below, adds nothing, so indexes into layers count only recognised layers.
void QuilTemplateParser::State::finishLayer()
{
    if (!currentLayerType)
        return;
    const QString &type = *currentLayerType;
    const QString fontName = currentFontName.value_or(QStringLiteral("Helvetica"));
    // Zero, negative and NaN sizes all fail the comparison and become 16.
    const double fontSize = currentFontSize > 0 ? currentFontSize : 16;
    const QColor color = currentColor.value_or(opaqueBlack());
    const QString alignment = currentTextAlignment.value_or(QStringLiteral("left"));
    if (type == u"graphic") {
        layers.append({QuilGraphicLayer{currentLayerFrame, currentLayerZindex, currentFilepath.value_or(QString()),
                                        currentGravity, currentHasMovableFrame, currentHasReplaceableContent}});
    } else if (type == u"image") {
        layers.append({QuilImageLayer{currentLayerFrame, currentLayerZindex, currentKey.value_or(QString()),
                                      currentFilepath.value_or(QString())}});
    } else if (type == u"textbox") {
        // The values are matched to the struct's fields by position. Several neighbours are of the
        // same type, so a swapped pair would still compile.
        layers.append({QuilTextboxLayer{currentLayerFrame, currentLayerZindex, currentString.value_or(QString()),
                                        fontName, fontSize, color, alignment, currentTextOpacity, currentRotation,
                                        currentAutorotate, currentExcludeFromPrintToFile,
                                        currentExcludeFromPrintToPrinter, currentHasMovableFrame,
                                        currentHasReplaceableContent, currentShadow, currentBorder,
                                        currentBackground}});
    } else if (type == u"node") {
        layers.append({QuilNodeLayer{currentLayerFrame, currentLayerZindex, currentFilepath.value_or(QString()),
                                     currentKey.value_or(QString())}});
    } else if (type == u"stamp") {
        // A stamp takes its format from the same string element that gives a textbox its text.
        layers.append({QuilStampLayer{currentLayerFrame, currentLayerZindex, currentKey.value_or(QString()),
                                      currentString.value_or(QString()), currentPrefixString.value_or(QString()),
                                      currentHideExtension, currentHideImageNumber, fontName, fontSize, color,
                                      alignment, currentTextOpacity, currentRotation, currentAutorotate,
                                      currentExcludeFromPrintToFile, currentExcludeFromPrintToPrinter, currentShadow,
                                      currentBorder, currentBackground}});
    }
}

QuilTemplateParser::QuilTemplateParser() : m_state(std::make_unique<State>()) {}

// Defined here because the owning pointer needs the complete State type to delete it.
QuilTemplateParser::~QuilTemplateParser() = default;

QuilTemplate QuilTemplateParser::parse(const QString &path)
{
    QFile file(path);
    // A folder is refused before the open is tried, so it is reported as CannotOpen just like a
    // missing file.
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly))
        throw QuilParseError(QuilParseError::Kind::CannotOpen);
    QXmlStreamReader reader(&file);
    State &state = *m_state;
    // The handlers refer to the parser's own state, which outlives the readXml() call below.
    const TemplateXmlEvents events{
        [&state](const QString &name, const QXmlStreamAttributes &attributes) { state.start(name, attributes); },
        [&state](QStringView text) { state.currentText.append(text); },
        [&state](const QString &name) { state.end(name); },
    };
    // Layers read before the failure are not returned, so a caller does not get half a template.
    if (const std::optional<QString> failure = readXml(reader, events))
        throw QuilParseError(QuilParseError::Kind::ParserFailed, *failure);
    return QuilTemplate{state.size, state.layers};
}

// Reads with a fresh parser and turns parse errors into nullopt, so callers cannot tell a missing
// file from a broken one. Other exceptions pass through.
std::optional<QuilTemplate> QuilTemplateParser::templateAtPath(const QString &path)
{
    if (path.isEmpty() || !QFileInfo::exists(path))
        return std::nullopt;
    try {
        QuilTemplateParser parser;
        return parser.parse(path);
    } catch (const QuilParseError &) {
        return std::nullopt;
    }
}

std::optional<double> QuilTemplateParser::parseNumber(const QString &text)
{
    // strtod in the C locale reads what the photo system writes: sign, digits,
    // fraction, exponent, hexadecimal floats, inf and nan; nothing around it.
    if (text.isEmpty() || text.front().isSpace())
        return std::nullopt;
    const QByteArray bytes = text.toUtf8();
    if (bytes.contains('\0'))
        return std::nullopt;
    // Created once and kept for the whole run. Under a system locale with a decimal comma, plain
    // strtod would stop at the dot in "1.5" and read 1.
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    char *end = nullptr;
    const double value = strtod_l(bytes.constData(), &end, cLocale);
    // The number must use up the whole text: "12px" stops at the "p" and gives nullopt.
    if (end == bytes.constData() || end != bytes.constData() + bytes.size())
        return std::nullopt;
    return value;
}

std::optional<qint64> QuilTemplateParser::parseInteger(const QString &text)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-')) {
        negative = text[i] == u'-';
        ++i;
    }
    // Reached with nothing left for empty text and for a lone sign.
    if (i == text.size())
        return std::nullopt;
    // Accumulate towards the negative side, which holds the one extra value.
    qint64 value = 0;
    for (; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9')
            return std::nullopt;
        const int digit = c - u'0';
        // Tests for overflow before multiplying. At value -922337203685477580 the digit 8 passes,
        // since the limit is that same number, and gives the smallest 64-bit value. With the digit
        // 9 the limit is -922337203685477579, so the number is refused.
        if (value < (std::numeric_limits<qint64>::min() + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        // The smallest value has no positive counterpart, so 9223372036854775808 without a minus
        // sign is refused.
        if (value == std::numeric_limits<qint64>::min())
            return std::nullopt;
        value = -value;
    }
    return value;
}

bool QuilTemplateParser::parseFlag(const QString &text)
{
    const QString lower = text.toLower();
    // Other text, including an empty string, counts as false.
    return lower == u"yes" || lower == u"true" || lower == u"1";
}

std::optional<QSizeF> QuilTemplateParser::parseSize(const QString &text)
{
    const auto numbers = numbersOf(text, 2);
    if (!numbers)
        return std::nullopt;
    return QSizeF((*numbers)[0], (*numbers)[1]);
}

std::optional<QRectF> QuilTemplateParser::parseRect(const QString &text)
{
    const auto numbers = numbersOf(text, 4);
    if (!numbers)
        return std::nullopt;
    // The order is x, y, width, height, so "{{10, 20}, {300, 400}}" is 300 wide and 400 high.
    return QRectF((*numbers)[0], (*numbers)[1], (*numbers)[2], (*numbers)[3]);
}

// Reads hexadecimal digits in either case, with an optional sign that takes up one of the places:
// "A0" gives 10 * 16 + 0 = 160, "+f" gives 15 and "-f" gives -15.
std::optional<int> QuilTemplateParser::hexChannel(QStringView pair)
{
    qsizetype i = 0;
    bool negative = false;
    if (i < pair.size() && (pair[i] == u'+' || pair[i] == u'-')) {
        negative = pair[i] == u'-';
        ++i;
    }
    if (i == pair.size())
        return std::nullopt;
    int value = 0;
    for (; i < pair.size(); ++i) {
        // isDigit() also accepts digits of other scripts, so the test against 128 keeps the
        // subtraction to ASCII digits.
        const int digit = QChar(pair[i]).isDigit() && pair[i].unicode() < 128 ? pair[i].unicode() - '0'
                          : (pair[i] >= u'a' && pair[i] <= u'f')           ? pair[i].unicode() - 'a' + 10
                          : (pair[i] >= u'A' && pair[i] <= u'F')           ? pair[i].unicode() - 'A' + 10
                                                                           : -1;
        if (digit < 0)
            return std::nullopt;
        value = value * 16 + digit;
    }
    return negative ? -value : value;
}

std::optional<QColor> QuilTemplateParser::parseColor(const QString &text)
{
    // These characters are removed from both ends only, so one in the middle stays and makes
    // hexChannel() fail.
    const auto strip = [](QChar c) { return c == u'#' || c == u' ' || c == u'\t' || c == u'\n' || c == u'\r'; };
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && strip(text[start]))
        ++start;
    while (end > start && strip(text[end - 1]))
        --end;
    const QStringView hex = QStringView(text).mid(start, end - start);
    // Six digits are red, green and blue, and eight add alpha. The three-digit short form is
    // refused.
    if (hex.size() != 6 && hex.size() != 8)
        return std::nullopt;
    // Alpha starts at 1, so a six-digit colour is opaque.
    double channels[4] = {0, 0, 0, 1};
    for (qsizetype i = 0; i < hex.size() / 2; ++i) {
        const std::optional<int> value = hexChannel(hex.mid(i * 2, 2));
        if (!value)
            return std::nullopt;
        // The digits "80" give 128 / 255, about 0.502.
        channels[i] = *value / 255.0;
    }
    return QColor::fromRgbF(float(channels[0]), float(channels[1]), float(channels[2]), float(channels[3]));
}

// The sample ships in one author's folder, both in the shared folder and in
// the install's resources.
QString QuilTemplate::sampleRelativePath()
{
    return QStringLiteral("QUIL/Templates/Preview Templates/Quil Samples/sampleQuilTemplate.xml");
}

// Tries the shared folder, then the same relative path in the resources, then the bare file name
// there, and logs each step. The first file that exists decides the result.
std::optional<QuilTemplate> QuilTemplate::loadSample()
{
    Log &log = Log::shared();
    const auto exists = [](const QString &path) { return QFileInfo::exists(path); };
    const auto yesNo = [](bool value) { return value ? QStringLiteral("true") : QStringLiteral("false"); };
    const QString shared = sharedDataFolder() + u'/' + sampleRelativePath();
    if (exists(shared)) {
        log.debug("quil", QStringLiteral("sample: using shared path ") + shared);
        // Existence alone settles the choice: if this file does not parse, the result is nullopt
        // and the bundled copy is not tried.
        return QuilTemplateParser::templateAtPath(shared);
    }
    log.debug("quil", QStringLiteral("sample: shared path missing (") + shared + u')');
    const QString resources = Bundle::main().resourcePath;
    if (resources.isEmpty()) {
        log.debug("quil", QStringLiteral("sample: Bundle.main.resourceURL is nil"));
        return std::nullopt;
    }
    const QString bundled = resources + u'/' + sampleRelativePath();
    const bool bundledExists = exists(bundled);
    log.debug("quil", QStringLiteral("sample: checking bundled ") + bundled + QStringLiteral(" exists=") + yesNo(bundledExists));
    if (bundledExists)
        return QuilTemplateParser::templateAtPath(bundled);
    const QString flat = resources + QStringLiteral("/sampleQuilTemplate.xml");
    const bool flatExists = exists(flat);
    log.debug("quil", QStringLiteral("sample: trying flat fallback ") + flat + QStringLiteral(" exists=") + yesNo(flatExists));
    if (flatExists)
        return QuilTemplateParser::templateAtPath(flat);
    const QDir root(resources);
    if (root.exists()) {
        const QStringList names = root.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // At most 20 names go into the log. They are inserted last, so a "%1" inside a file name
        // is not taken for a placeholder.
        log.debug("quil", QStringLiteral("sample: bundle root has %1 entries: %2")
                              .arg(names.size())
                              .arg(names.mid(0, 20).join(QStringLiteral(", "))));
    }
    return std::nullopt;
}

const std::optional<QuilTemplate> &QuilTemplate::sample()
{
    // Loaded on the first call and then kept. A failed load is kept too, so a sample file added
    // later is not seen until the next run.
    static const std::optional<QuilTemplate> sample = loadSample();
    return sample;
}

} // namespace quil
