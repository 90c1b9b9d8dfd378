/*
 * Works out what a queue row says about an upload item: its status text and colour, its name, its
 * code line and the picture to show. The functions keep no state; they derive their results from
 * the item, the progress and the time handed in. A failed item whose next attempt is known gets a
 * countdown, and needsCountdown tells the caller that the text changes with time.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadItemRow.h"

#include "QuilRQ7UploadUIKit/DoneUploadRow.h"

#include <QFileInfo>

#include <cmath>

namespace quil {

namespace {

using Kind = RQ7ItemState::Kind;

QString countdown(const QString &message, const QDateTime &nextAttempt, const QDateTime &now)
{
    // Rounded up, so a wait of 1,200 ms reads as 2s and the last 300 ms still as 1s. At zero or
    // past the due time the result is below 1 and the text says the retry is happening now.
    const qint64 seconds = qint64(std::ceil(double(now.msecsTo(nextAttempt)) / 1000.0));
    if (seconds >= 1)
        return RQ7UploadItemRow::tr("retrying: %1 \u2014 next try in %2s").arg(message).arg(seconds);
    return RQ7UploadItemRow::tr("retrying: %1 \u2014 retrying now").arg(message);
}

} // namespace

RQ7UploadItemRow::Status RQ7UploadItemRow::status(const RQ7UploadItem &item, std::optional<RQ7HalfPairFlag> flag,
                                                  const std::optional<RQ7Progress> &progress, const QDateTime &now)
{
    switch (item.state.kind) {
    case Kind::Queued:
        return {QStringLiteral("waiting")};
    case Kind::WaitingForMovie:
        if (flag)
            return {QStringLiteral("\u26a0\ufe0e incomplete \u2014 waiting for movie"), Colour::Orange};
        return {QStringLiteral("waiting for movie")};
    case Kind::WaitingForThumbnail:
        if (flag == RQ7HalfPairFlag::CantMakeThumbnail)
            return {QStringLiteral("\u26a0\ufe0e incomplete \u2014 can't make a thumbnail"), Colour::Orange};
        if (flag)
            return {QStringLiteral("\u26a0\ufe0e incomplete \u2014 waiting for thumbnail"), Colour::Orange};
        return {QStringLiteral("waiting for thumbnail")};
    case Kind::Uploading: {
        if (!progress)
            return {QStringLiteral("sending"), Colour::Accent};
        const double fraction = progress->fraction();
        const QString text = QStringLiteral("%1% \u00b7 %2 of %3")
                                 .arg(percent(fraction))
                                 .arg(DoneUploadRow::sizeText(progress->bytesSent),
                                      DoneUploadRow::sizeText(progress->totalBytes));
        return {text, Colour::Accent, true, fraction};
    }
    case Kind::Done:
        return {QStringLiteral("done"), Colour::Green};
    case Kind::Failed:
        // Leaves the switch for the retry texts below, which serve failed items.
        break;
    }
    // Without a planned time there is nothing to count down to, so only the message is shown.
    if (!item.nextAttempt)
        return {QStringLiteral("retrying: ") + item.state.message, Colour::Orange};
    return {countdown(item.state.message, *item.nextAttempt, now), Colour::Orange};
}

bool RQ7UploadItemRow::needsCountdown(const RQ7UploadItem &item)
{
    // The same condition under which status() reaches countdown(); the two have to stay in step.
    return item.state.kind == Kind::Failed && item.nextAttempt.has_value();
}

int RQ7UploadItemRow::percent(double fraction)
{
    // Rounds to the nearest whole number: 0.424 gives 42 and 0.996 gives 100, so 100 can appear
    // shortly before the last byte is sent.
    return int(std::lround(fraction * 100));
}

QString RQ7UploadItemRow::name(const RQ7UploadItem &item, const std::optional<QString> &pairedThumbnail)
{
    if (!pairedThumbnail)
        return item.fileName;
    // Only the last suffix of the thumbnail is added, in lower case: clip.mp4 paired with
    // clip.mp4.JPG reads "clip.mp4 + .jpg".
    return item.fileName + QStringLiteral(" + .") + QFileInfo(*pairedThumbnail).suffix().toLower();
}

QString RQ7UploadItemRow::codeLine(const QString &code, std::optional<qint64> size)
{
    if (!size)
        return tr("code %1").arg(code);
    return tr("code %1 \u00b7 %2").arg(code, DoneUploadRow::sizeText(*size));
}

QString RQ7UploadItemRow::picturePath(const RQ7UploadItem &item, const std::optional<QString> &pairedThumbnail)
{
    if (pairedThumbnail)
        return *pairedThumbnail;
    // With no known pair, a movie's picture is looked for beside it under the movie's full name
    // plus .jpg.
    if (item.kind == RQ7ItemKind::Movie)
        return item.id + QStringLiteral(".jpg");
    return item.id;
}

bool RQ7UploadItemRow::showsRing(const RQ7UploadItem &item, const std::optional<RQ7Progress> &progress)
{
    return item.state.kind == Kind::Uploading && progress.has_value();
}

} // namespace quil
