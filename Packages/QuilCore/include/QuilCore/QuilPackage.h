#pragma once

#include "QuilCore/QuilCanvas.h"
#include "QuilCore/QuilPackagePrice.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <optional>
#include <utility>

namespace quil {

// One sellable bundle of the photo system: its prices, PLU code and canvases.
// A plain value.
struct QuilPackage {
    QUrl id; // the package file
    QString name;
    std::optional<QString> plucode;
    QList<QuilPackagePrice> prices;
    std::optional<QString> flatPrice; // a price block without tiers
    QList<std::pair<QString, QString>> extras;
    QList<QuilCanvas> canvases;

    friend bool operator==(const QuilPackage &, const QuilPackage &) = default;
};

} // namespace quil
