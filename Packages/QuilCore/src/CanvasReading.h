#pragma once

#include "QuilCore/QuilCanvas.h"
#include "QuilCore/QuilPackage.h"

#include <QSet>
#include <QXmlStreamAttributes>

namespace quil {

// The one vocabulary of canvas and package files, read event by event. The
// canvas reader uses the canvas part; the package reader also collects the
// package's own fields and closes a canvas at each output end tag.
struct CanvasReading {
    enum class Mode { Canvas, Package };
    explicit CanvasReading(Mode mode) : mode(mode) {}

    Mode mode;
    QUrl sourceUrl;
    // package
    QString pkgName;
    std::optional<QString> pkgPlucode;
    QList<QuilPackagePrice> prices;
    std::optional<QString> flatPrice;
    QList<std::pair<QString, QString>> packageExtras;
    bool inPackage = false;
    bool inPriceBlock = false;
    bool priceHadTiers = false;
    qint64 currentPriceStart = 1;
    QList<QuilCanvas> collectedCanvases;
    // canvas
    QString canvasName;
    std::optional<QString> canvasURLAttr;
    QString whatToPrint;
    QString photoEffect;
    QList<QuilCanvasTemplate> templates;
    QList<QuilCanvasDestination> destinations;
    QList<std::pair<QString, QString>> canvasExtras;
    QString currentText;
    bool inOutput = false;
    bool inTemplate = false;
    QString currentTemplateRole;
    QString currentTemplateFilepath;
    bool inDestination = false;
    std::optional<QuilCanvasDestination::Kind> currentDestKind;
    std::optional<QString> currentDestQueue;
    std::optional<QString> currentDestModel;
    std::optional<QString> currentDestPaper;
    std::optional<QString> currentDestGravity;
    std::optional<qint64> currentDestCopies;
    std::optional<QString> currentDestFilepath;
    QList<std::pair<QString, QString>> currentDestExtras;

    void start(const QString &name, const QXmlStreamAttributes &attributes);
    void end(const QString &name);

    // Runs the reader over `device`; the XML error text on failure.
    std::optional<QString> read(QIODevice &device);

    QuilCanvas canvas() const;
    QuilPackage package() const;

private:
    void endInDestination(const QString &name, const QString &text);
    bool endInPriceBlock(const QString &name, const QString &text);
    void closeCanvas();
};

// The last path component of `url` without its extension.
QString baseNameOf(const QUrl &url);

} // namespace quil
