/*
 * Fits the common trim sheet to a sale: the base class does the trimming, and three callbacks
 * passed to it ask the model where to write and tell it how the sheet ended.
 */
#include "SalesStation/SalesTrimSheet.h"

#include "SalesStation/SalesStationModel.h"

namespace quil {

SalesTrimSheet::SalesTrimSheet(SalesStationModel &model, QUrl sourceURL, MoviePlayer::AudioOutput audio,
                               QWidget *parent)
    : MovieTrimSheet(std::move(sourceURL),
                     Actions{
                         // Named after the movie being bought, whatever the source's name.
                         .destination = [&model]() -> std::optional<QUrl> {
                             // The model answers with a plain path and the base class wants a URL;
                             // no path stays no destination.
                             const std::optional<QString> path = model.trimmedCopyURL();
                             return path ? std::optional(QUrl::fromLocalFile(*path)) : std::nullopt;
                         },
                         .saved = [&model](const QUrl &cut) { model.trimFinished(cut.toLocalFile()); },
                         .cancelled = [&model] { model.trimCancelled(); },
                     },
                     audio, parent)
{
    setObjectName(QStringLiteral("salesTrimSheet"));
    setWindowTitle(QStringLiteral("Trim Movie"));
}

} // namespace quil
