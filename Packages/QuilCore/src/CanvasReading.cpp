/*
 * Collects canvases and packages from XML through start, text and end events. Start tags reset the
 * state of the element they open and read its attributes; end tags store the text gathered since
 * the last start tag, and the open-element flags decide which field gets it. In Canvas mode
 * canvas() builds the result from the fields after read(); in Package mode each output end tag
 * closes one canvas into a list, which package() returns with the package's own fields. Collected
 * fields are not reset by read(), so each file needs a fresh object with sourceUrl set before
 * reading.
 */
#include "CanvasReading.h"

#include "TemplateXml.h"

#include "QuilCore/QuilPackage.h"
#include "QuilCore/QuilTemplateParser.h"

#include <QIODevice>

namespace quil {

namespace {

// Elements of a destination that have a field of their own; others with text go to the
// destination's extras.
const QSet<QString> &knownDestKeys()
{
    static const QSet<QString> keys{QStringLiteral("queue"),  QStringLiteral("model"),  QStringLiteral("papersize"),
                                    QStringLiteral("gravity"), QStringLiteral("copies"), QStringLiteral("filepath")};
    return keys;
}

// Names kept out of canvasExtras, either because they have their own field or because they are
// containers.
const QSet<QString> &canvasHandledKeys()
{
    static const QSet<QString> keys{QStringLiteral("output"),      QStringLiteral("template"),
                                    QStringLiteral("destination"), QStringLiteral("layout"),
                                    QStringLiteral("whattoprint"), QStringLiteral("photoEffect"),
                                    QStringLiteral("filepath")};
    return keys;
}

// The same for packageExtras: these names are handled elsewhere or only hold other elements.
const QSet<QString> &packageHandledKeys()
{
    static const QSet<QString> keys{QStringLiteral("data"), QStringLiteral("package"), QStringLiteral("output"),
                                    QStringLiteral("price"), QStringLiteral("quantity")};
    return keys;
}

// Tells a missing attribute (nullopt) from one that is present but empty.
std::optional<QString> attribute(const QXmlStreamAttributes &attributes, QLatin1String name)
{
    if (!attributes.hasAttribute(name))
        return std::nullopt;
    return attributes.value(name).toString();
}

} // namespace

// The match is exact and case-sensitive, so "Printer" gives nullopt.
std::optional<QuilCanvasDestination::Kind> QuilCanvasDestination::kindFromText(const QString &text)
{
    if (text == u"printer")
        return Kind::Printer;
    if (text == u"filepath")
        return Kind::Filepath;
    return std::nullopt;
}

QString QuilCanvasDestination::kindText(Kind kind)
{
    return kind == Kind::Printer ? QStringLiteral("printer") : QStringLiteral("filepath");
}

// Cuts at the last dot only: "/a/card.v2.xml" gives "card.v2". A leading dot does not count as an
// extension, so ".card" stays whole, and a path ending in "/" gives an empty name.
QString baseNameOf(const QUrl &url)
{
    QString name = url.path().section(u'/', -1);
    const qsizetype dot = name.lastIndexOf(u'.');
    if (dot > 0)
        name.truncate(dot);
    return name;
}

void CanvasReading::start(const QString &name, const QXmlStreamAttributes &attributes)
{
    // Text before a child element is dropped here, so an end tag does not see text that came
    // before its children.
    currentText.clear();
    const bool isPackage = mode == Mode::Package;
    if (name == u"data") {
        // The data element names the package or the canvas, depending on the mode, and overwrites
        // any earlier name. The package and output elements below fill the name only while it is
        // still empty.
        if (const auto value = attribute(attributes, QLatin1String("name")))
            (isPackage ? pkgName : canvasName) = *value;
        if (isPackage) {
            if (const auto value = attribute(attributes, QLatin1String("plucode")))
                pkgPlucode = *value;
        }
    } else if (isPackage && name == u"package") {
        inPackage = true;
        if (const auto value = attribute(attributes, QLatin1String("id")); value && pkgName.isEmpty())
            pkgName = *value;
        if (const auto value = attribute(attributes, QLatin1String("plucode")); value && !pkgPlucode)
            pkgPlucode = *value;
    } else if (name == u"output") {
        inOutput = true;
        if (const auto value = attribute(attributes, QLatin1String("name")); value && canvasName.isEmpty())
            canvasName = *value;
        // The first url found is kept; later output elements do not replace it until closeCanvas
        // clears it.
        if (const auto value = attribute(attributes, QLatin1String("url")); value && !canvasURLAttr)
            canvasURLAttr = *value;
    } else if (name == u"template") {
        inTemplate = true;
        currentTemplateRole = attribute(attributes, QLatin1String("id")).value_or(QString());
        currentTemplateFilepath.clear();
    } else if (name == u"destination") {
        inDestination = true;
        currentDestKind = QuilCanvasDestination::kindFromText(attribute(attributes, QLatin1String("type")).value_or(QString()));
        // Optional children may be absent, so each field is cleared here; otherwise a destination
        // without a queue would take over the previous one's.
        currentDestQueue.reset();
        currentDestModel.reset();
        currentDestPaper.reset();
        currentDestGravity.reset();
        currentDestCopies.reset();
        currentDestFilepath.reset();
        currentDestExtras.clear();
    } else if (isPackage && name == u"price") {
        inPriceBlock = true;
        priceHadTiers = false;
    } else if (isPackage && name == u"quantity") {
        // A missing or unreadable start counts as 1, the first tier.
        if (inPriceBlock)
            currentPriceStart = QuilTemplateParser::parseInteger(attribute(attributes, QLatin1String("start")).value_or(QString()))
                                    .value_or(1);
    }
}

// Takes every end tag while a destination is open, so none of its children reach the canvas or
// package fields.
void CanvasReading::endInDestination(const QString &name, const QString &text)
{
    if (name == u"queue") {
        currentDestQueue = text;
    } else if (name == u"model") {
        currentDestModel = text;
    } else if (name == u"papersize") {
        currentDestPaper = text;
    } else if (name == u"gravity") {
        currentDestGravity = text;
    } else if (name == u"copies") {
        // Empty or unreadable text leaves the copies unset rather than zero.
        currentDestCopies = text.isEmpty() ? std::nullopt : QuilTemplateParser::parseInteger(text);
    } else if (name == u"filepath") {
        // An open template takes the path before the destination does.
        if (inTemplate)
            currentTemplateFilepath = text;
        else
            currentDestFilepath = text;
    } else if (name == u"destination") {
        // An unknown or missing type is stored as Filepath. The new UUID gives each destination
        // its own identity, even when two have equal contents.
        destinations.append(QuilCanvasDestination{QUuid::createUuid(),
                                                  currentDestKind.value_or(QuilCanvasDestination::Kind::Filepath),
                                                  currentDestQueue, currentDestModel, currentDestPaper,
                                                  currentDestGravity, currentDestCopies, currentDestFilepath,
                                                  currentDestExtras});
        inDestination = false;
        currentDestKind.reset();
    } else if (!knownDestKeys().contains(name) && !text.isEmpty()) {
        currentDestExtras.append({name, text});
    }
    // Clearing here keeps a child's text from being read again at its parent's end tag: in
    // <box><queue>A</queue></box> the box would otherwise be recorded as an extra with the text
    // "A".
    currentText.clear();
}

// Handles the end tags of a price block and returns false for others, which end() then treats as
// usual. With <quantity start="1">5.00</quantity> and <quantity start="10">4.00</quantity> the
// tiers are (1, "5.00") and (10, "4.00"); a plain <price>5.00</price> sets flatPrice instead.
bool CanvasReading::endInPriceBlock(const QString &name, const QString &text)
{
    if (name == u"quantity") {
        prices.append(QuilPackagePrice{currentPriceStart, text});
        priceHadTiers = true;
    } else if (name == u"price") {
        // Loose text in a price block counts as a flat price only when the block had no tiers.
        if (!priceHadTiers && !text.isEmpty())
            flatPrice = text;
        inPriceBlock = false;
    } else {
        return false;
    }
    currentText.clear();
    return true;
}

void CanvasReading::end(const QString &name)
{
    const QString text = trimmedText(currentText);
    // The innermost context is asked first: destination, then price block, then the general
    // elements.
    if (inDestination) {
        endInDestination(name, text);
        return;
    }
    const bool isPackage = mode == Mode::Package;
    if (isPackage && inPriceBlock && endInPriceBlock(name, text))
        return;
    if (name == u"filepath" && inTemplate) {
        currentTemplateFilepath = text;
    } else if (name == u"template") {
        QString role = currentTemplateRole;
        // A template with a path but no id is kept as "(unnamed)"; one with neither is dropped.
        if (role.isEmpty() && !currentTemplateFilepath.isEmpty())
            role = QStringLiteral("(unnamed)");
        if (!role.isEmpty())
            templates.append(QuilCanvasTemplate{QUuid::createUuid(), role, currentTemplateFilepath});
        inTemplate = false;
    } else if (name == u"whattoprint") {
        whatToPrint = text;
    } else if (name == u"photoEffect") {
        photoEffect = text;
    } else if (name == u"output") {
        inOutput = false;
        // In Canvas mode nothing is closed here, so the fields of several output elements add up
        // in the one canvas.
        if (isPackage)
            closeCanvas();
    } else if (isPackage && name == u"package") {
        inPackage = false;
    } else if (inOutput && !canvasHandledKeys().contains(name) && !text.isEmpty()) {
        canvasExtras.append({name, text});
    } else if (isPackage && inPackage && !inOutput && !packageHandledKeys().contains(name) && !text.isEmpty()) {
        // Needs an open package and no open output, so that a canvas's unknown elements do not end
        // up in the package's extras.
        packageExtras.append({name, text});
    }
}

// Stores the canvas gathered so far, then clears its fields so the next output starts empty. The
// fields of a single template or destination need no reset here, as their own start tags do it.
void CanvasReading::closeCanvas()
{
    collectedCanvases.append(QuilCanvas{sourceUrl,
                                        canvasName.isEmpty() ? QStringLiteral("(unnamed canvas)") : canvasName,
                                        canvasURLAttr, templates, whatToPrint, photoEffect, destinations,
                                        canvasExtras});
    canvasName.clear();
    whatToPrint.clear();
    photoEffect.clear();
    canvasURLAttr.reset();
    templates.clear();
    destinations.clear();
    canvasExtras.clear();
}

// Fields filled before an XML error stay filled, so a caller must check the returned error before
// using canvas() or package().
std::optional<QString> CanvasReading::read(QIODevice &device)
{
    QXmlStreamReader reader(&device);
    const TemplateXmlEvents events{
        [this](const QString &name, const QXmlStreamAttributes &attributes) { start(name, attributes); },
        [this](QStringView text) { currentText.append(text); },
        [this](const QString &name) { end(name); },
    };
    return readXml(reader, events);
}

// An unnamed canvas takes the name of its file here, whereas closeCanvas uses a placeholder, since
// several canvases can share one package file.
QuilCanvas CanvasReading::canvas() const
{
    return QuilCanvas{sourceUrl,     canvasName.isEmpty() ? baseNameOf(sourceUrl) : canvasName,
                      canvasURLAttr, templates,
                      whatToPrint,   photoEffect,
                      destinations,  canvasExtras};
}

QuilPackage CanvasReading::package() const
{
    return QuilPackage{sourceUrl, pkgName.isEmpty() ? baseNameOf(sourceUrl) : pkgName,
                       pkgPlucode, prices,
                       flatPrice, packageExtras,
                       collectedCanvases};
}

} // namespace quil
