/*
 * Checks the rules that turn upload items into what the queue screen shows: paired rows, status
 * texts, group headers, dialog wording and list heights. Two small builders make waiting and
 * finished items from a path or file name, and the tests pass them straight to static functions,
 * with no widget created and no file read. Queue items are first paired into rows, then split into
 * groups, then flattened into lines, and the group test follows that whole path. Tests that
 * compare formatted numbers fix the default locale first, and countdowns are measured from a fixed
 * time passed in as an argument.
 */
#include "QuilRQ7UploadUIKit/RQ7ForUploadsGroups.h"
#include "QuilRQ7UploadUIKit/RQ7ForUploadsModel.h"
#include "QuilRQ7UploadUIKit/RQ7ProgressRing.h"
#include "QuilRQ7UploadUIKit/RQ7QueueRow.h"
#include "QuilRQ7UploadUIKit/RQ7UploadItemRow.h"
#include "QuilRQ7UploadUIKit/RQ7UploadQueueSection.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace quil;
using Kind = RQ7ItemState::Kind;
using Colour = RQ7UploadItemRow::Colour;

namespace {

// The path doubles as the id, and the file name is whatever follows its last slash. The kind is
// passed in, not worked out from the extension, so a test must keep the two consistent itself.
RQ7UploadItem item(const char *path, RQ7ItemKind kind, Kind state = Kind::Queued)
{
    const QString id = QString::fromUtf8(path);
    RQ7UploadItem made;
    made.id = id;
    made.fileName = id.section(QLatin1Char('/'), -1);
    made.kind = kind;
    made.code = QStringLiteral("A");
    made.state = RQ7ItemState::of(state);
    return made;
}

constexpr auto Photo = RQ7ItemKind::Photo;
constexpr auto Movie = RQ7ItemKind::Movie;
constexpr auto Thumb = RQ7ItemKind::MovieThumbnail;

// A row as "<item path>[+<thumbnail path>]".
QStringList shown(const QList<RQ7QueueRow> &rows)
{
    QStringList out;
    for (const RQ7QueueRow &row : rows)
        out.append(row.item.id + (row.thumbnail ? QStringLiteral("+") + *row.thumbnail : QString()));
    return out;
}

// Pins number and size formatting to US English, since expected texts such as "1,234" and "1.3 MB"
// depend on the default locale. The member is initialised before the constructor body runs, so it
// captures the old default, and the destructor puts that back even when a test returns early. It
// has to be a named local to last for the whole test.
struct LocaleScope {
    QLocale previous;
    LocaleScope() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }
    ~LocaleScope() { QLocale::setDefault(previous); }
};

TEST(RQ7QueueRow, PairsEachMovieWithTheFirstThumbnailOfItsPathIgnoringCase)
{
    struct Case {
        const char *name;
        QList<RQ7UploadItem> items;
        QStringList rows;
    };
    // A thumbnail belongs to a movie when its path is the full movie path plus ".jpg", ignoring
    // case. The folder counts too, so y/C_1.mp4.jpg does not join x/C_1.mp4. List position does
    // not matter for pairing: both D_1 thumbnails come before their movie, the earlier one is
    // taken and the later one gets no row. An unmatched thumbnail has a row of its own only in the
    // WaitingForMovie case; when queued or uploading it is dropped here.
    const Case cases[] = {
        {"movie and thumbnail", {item("/f/A_1.mp4", Movie), item("/f/A_1.mp4.jpg", Thumb)}, {"/f/A_1.mp4+/f/A_1.mp4.jpg"}},
        {"letter case", {item("/f/a_1.MP4", Movie), item("/f/A_1.mp4.jpg", Thumb)}, {"/f/a_1.MP4+/f/A_1.mp4.jpg"}},
        {"lone thumbnail waiting", {item("/f/B_1.mp4.jpg", Thumb, Kind::WaitingForMovie)}, {"/f/B_1.mp4.jpg"}},
        {"lone thumbnail otherwise", {item("/f/B_1.mp4.jpg", Thumb, Kind::Uploading)}, {}},
        {"two subfolders",
         {item("/f/x/C_1.mp4", Movie), item("/f/y/C_1.mp4.jpg", Thumb)},
         {"/f/x/C_1.mp4"}},
        {"first of two thumbnails",
         {item("/f/D_1.mp4.JPG", Thumb), item("/f/D_1.MP4.jpg", Thumb), item("/f/D_1.mp4", Movie)},
         {"/f/D_1.mp4+/f/D_1.mp4.JPG"}},
        {"order kept",
         {item("/f/P_1.jpg", Photo), item("/f/E_1.mp4", Movie, Kind::WaitingForThumbnail), item("/f/P_2.png", Photo)},
         {"/f/P_1.jpg", "/f/E_1.mp4", "/f/P_2.png"}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(shown(RQ7QueueRow::pairedRows(c.items)), c.rows) << c.name;
}

TEST(RQ7QueueRow, ListHeight)
{
    // Without a chosen height the list takes its content height up to 240, so 90 stays 90 and 5000
    // becomes 240. A chosen height is used as it is, whether the content is shorter or longer.
    EXPECT_EQ(RQ7QueueRow::listHeight(std::nullopt, 90), 90);
    EXPECT_EQ(RQ7QueueRow::listHeight(std::nullopt, 5000), 240);
    EXPECT_EQ(RQ7QueueRow::listHeight(340, 90), 340);
    EXPECT_EQ(RQ7QueueRow::listHeight(340, 5000), 340);
}

TEST(RQ7UploadItemRow, StatusTextsAndColours)
{
    LocaleScope locale;
    const QDateTime now(QDate(2026, 3, 2), QTime(12, 0), QTimeZone::utc());
    // Builds a failed item whose next attempt lies the given number of milliseconds from the fixed
    // time. A negative value puts the attempt in the past, and no value leaves the attempt time
    // unset, which is a different case from 0.
    auto failed = [&](std::optional<qint64> inMs) {
        RQ7UploadItem made = item("/f/A_1.jpg", Photo);
        made.state = RQ7ItemState::failed(QStringLiteral("HTTP 500"));
        if (inMs)
            made.nextAttempt = now.addMSecs(*inMs);
        return made;
    };
    struct Case {
        RQ7UploadItem item;
        std::optional<RQ7HalfPairFlag> flag;
        std::optional<RQ7Progress> progress;
        // Expected values left out of a case take the defaults of Status, so {"waiting"} also
        // asserts the default colour, no bar and the default fraction.
        RQ7UploadItemRow::Status status;
    };
    const auto incomplete = RQ7HalfPairFlag::Incomplete;
    const auto cant = RQ7HalfPairFlag::CantMakeThumbnail;
    // The same flag reads differently by state: CantMakeThumbnail names the missing thumbnail only
    // on a movie waiting for one, while a thumbnail waiting for its movie still says so. Uploading
    // shows a bar only once progress is known. 1,260,000 of 3,000,000 gives 0.42, a total of 0
    // gives 0 instead of a division by zero, and 5000 of 4000 is capped at 1 while the byte text
    // keeps the real numbers. Seconds round up, so 2400 ms reads 3s, and 0 or less reads "retrying
    // now".
    const Case cases[] = {
        {item("/f/a.jpg", Photo), {}, {}, {"waiting"}},
        {item("/f/a.mp4.jpg", Thumb, Kind::WaitingForMovie), {}, {}, {"waiting for movie"}},
        {item("/f/a.mp4.jpg", Thumb, Kind::WaitingForMovie), cant, {},
         {"\u26a0\ufe0e incomplete \u2014 waiting for movie", Colour::Orange}},
        {item("/f/a.mp4", Movie, Kind::WaitingForThumbnail), {}, {}, {"waiting for thumbnail"}},
        {item("/f/a.mp4", Movie, Kind::WaitingForThumbnail), incomplete, {},
         {"\u26a0\ufe0e incomplete \u2014 waiting for thumbnail", Colour::Orange}},
        {item("/f/a.mp4", Movie, Kind::WaitingForThumbnail), cant, {},
         {"\u26a0\ufe0e incomplete \u2014 can't make a thumbnail", Colour::Orange}},
        {item("/f/a.jpg", Photo, Kind::Uploading), {}, {}, {"sending", Colour::Accent}},
        {item("/f/a.jpg", Photo, Kind::Uploading), {}, RQ7Progress{1'260'000, 3'000'000},
         {"42% \u00b7 1.3 MB of 3.0 MB", Colour::Accent, true, 0.42}},
        {item("/f/a.jpg", Photo, Kind::Uploading), {}, RQ7Progress{0, 0}, {"0% \u00b7 0 bytes of 0 bytes", Colour::Accent, true, 0}},
        {item("/f/a.jpg", Photo, Kind::Uploading), {}, RQ7Progress{5000, 4000},
         {"100% \u00b7 5.0 kB of 4.0 kB", Colour::Accent, true, 1}},
        {item("/f/a.jpg", Photo, Kind::Done), {}, {}, {"done", Colour::Green}},
        {failed(std::nullopt), {}, {}, {"retrying: HTTP 500", Colour::Orange}},
        {failed(2400), {}, {}, {"retrying: HTTP 500 \u2014 next try in 3s", Colour::Orange}},
        {failed(1000), {}, {}, {"retrying: HTTP 500 \u2014 next try in 1s", Colour::Orange}},
        {failed(0), {}, {}, {"retrying: HTTP 500 \u2014 retrying now", Colour::Orange}},
        {failed(-5000), {}, {}, {"retrying: HTTP 500 \u2014 retrying now", Colour::Orange}},
    };
    for (const Case &c : cases) {
        const auto status = RQ7UploadItemRow::status(c.item, c.flag, c.progress, now);
        EXPECT_EQ(status.text, c.status.text);
        EXPECT_EQ(status.colour, c.status.colour) << c.status.text.toStdString();
        EXPECT_EQ(status.hasBar, c.status.hasBar) << c.status.text.toStdString();
        // The fraction comes from a division, so it is compared with a tolerance of a few rounding
        // steps instead of exactly.
        EXPECT_DOUBLE_EQ(status.fraction, c.status.fraction) << c.status.text.toStdString();
    }
    // The countdown of 2.4 s reads 3, 2, 1, then "retrying now" as the seconds pass.
    QStringList ticks;
    // Time left is 2400, 1400, 400 and then -600 ms, which rounds up to 3, 2 and 1 before the
    // attempt is due. Taking the text after the dash keeps its leading space, hence the space in
    // the expected strings.
    for (int second = 0; second < 4; ++second)
        ticks.append(RQ7UploadItemRow::status(failed(2400), {}, {}, now.addSecs(second)).text.section(u'\u2014', 1));
    EXPECT_EQ(ticks, (QStringList{" next try in 3s", " next try in 2s", " next try in 1s", " retrying now"}));
    // No clock is passed in, so the answer rests on the item itself: here, on whether a next
    // attempt is set.
    EXPECT_TRUE(RQ7UploadItemRow::needsCountdown(failed(2400)));
    EXPECT_FALSE(RQ7UploadItemRow::needsCountdown(failed(std::nullopt)));
}

TEST(RQ7UploadItemRow, NamePictureRingAndPercent)
{
    const RQ7UploadItem movie = item("/f/clip.mp4", Movie);
    // The suffix is shown in lower case even though the thumbnail file ends in .JPG.
    EXPECT_EQ(RQ7UploadItemRow::name(movie, QStringLiteral("/f/clip.mp4.JPG")), QStringLiteral("clip.mp4 + .jpg"));
    EXPECT_EQ(RQ7UploadItemRow::name(movie, std::nullopt), QStringLiteral("clip.mp4"));
    // With no thumbnail known, a movie falls back to its own path plus ".jpg", whereas a photo is
    // its own picture. A known thumbnail path wins even if it does not follow the movie's name.
    EXPECT_EQ(RQ7UploadItemRow::picturePath(movie, std::nullopt), QStringLiteral("/f/clip.mp4.jpg"));
    EXPECT_EQ(RQ7UploadItemRow::picturePath(movie, QStringLiteral("/f/x.jpg")), QStringLiteral("/f/x.jpg"));
    EXPECT_EQ(RQ7UploadItemRow::picturePath(item("/f/p.png", Photo), std::nullopt), QStringLiteral("/f/p.png"));
    EXPECT_EQ(RQ7UploadItemRow::codeLine(QStringLiteral("ABC"), std::nullopt), QStringLiteral("code ABC"));
    EXPECT_FALSE(RQ7UploadItemRow::showsRing(item("/f/p.png", Photo, Kind::Uploading), std::nullopt));
    EXPECT_TRUE(RQ7UploadItemRow::showsRing(item("/f/p.png", Photo, Kind::Uploading), RQ7Progress{1, 2}));
    // Halves round up: 0.005 is 0.5 percent and gives 1, 0.425 is 42.5 and gives 43, while 0.004
    // gives 0.
    const std::pair<double, int> percents[] = {{0.005, 1}, {0.004, 0}, {0.425, 43}, {0.5, 50}, {1, 100}};
    for (const auto &[fraction, percent] : percents)
        EXPECT_EQ(RQ7UploadItemRow::percent(fraction), percent) << fraction;
    EXPECT_EQ(RQ7ProgressRing::accessibleValue(0.5), QStringLiteral("50 percent"));
}

TEST(RQ7ForUploadsGroups, SplitsHeadersAndSummary)
{
    LocaleScope locale;
    // Flags are looked up by item path, so this one table marks W_2.mp4 in whichever case includes
    // it.
    const QHash<QString, RQ7HalfPairFlag> flagged{{QStringLiteral("/f/W_2.mp4"), RQ7HalfPairFlag::Incomplete}};
    struct Case {
        const char *name;
        QList<RQ7UploadItem> items;
        QHash<QString, RQ7HalfPairFlag> flags;
        QStringList lines; // headers in brackets, rows as "tag:path"
    };
    // Headers appear once something is sending or flagged; with neither, the rows share the tag
    // "all" and no header is made. Sending photos are expected ahead of the movie although the
    // movie comes first in the input. The sending header counts photos and movies separately and
    // leaves out a kind with none, while the waiting header counts rows, so a lone thumbnail adds
    // 1 there.
    const Case cases[] = {
        {"waiting only", {item("/f/W_1.jpg", Photo), item("/f/W_2.mp4", Movie)}, {}, {"all:/f/W_1.jpg", "all:/f/W_2.mp4"}},
        {"one photo sending, one of three flagged",
         {item("/f/M_1.mp4", Movie), item("/f/S_1.jpg", Photo, Kind::Uploading), item("/f/W_1.jpg", Photo),
          item("/f/W_2.mp4", Movie)},
         flagged,
         {"[Sending \u00b7 1 photo]", "sending:/f/S_1.jpg", "[Waiting \u00b7 3 \u00b7 1 incomplete]", "waiting:/f/M_1.mp4",
          "waiting:/f/W_1.jpg", "waiting:/f/W_2.mp4"}},
        {"thumbnail of its own sending, not counted",
         {item("/f/T_1.mp4", Movie, Kind::Uploading), item("/f/U_1.mp4.jpg", Thumb, Kind::WaitingForMovie),
          item("/f/S_1.jpg", Photo, Kind::Uploading), item("/f/S_2.jpg", Photo, Kind::Uploading)},
         {},
         {"[Sending \u00b7 2 photos \u00b7 1 movie]", "sending:/f/S_1.jpg", "sending:/f/S_2.jpg", "sending:/f/T_1.mp4",
          "[Waiting \u00b7 1]", "waiting:/f/U_1.mp4.jpg"}},
        {"flagged, nothing sending", {item("/f/W_2.mp4", Movie)}, flagged, {"[Waiting \u00b7 1 \u00b7 1 incomplete]", "waiting:/f/W_2.mp4"}},
    };
    for (const Case &c : cases) {
        const auto groups = RQ7ForUploadsGroups::split(RQ7QueueRow::pairedRows(c.items), c.flags);
        QStringList lines;
        for (const auto &line : RQ7ForUploadsModel::linesOf(groups)) {
            if (line.type == RQ7ForUploadsModel::Line::Type::Header)
                lines.append(QStringLiteral("[") + line.text + (line.warning ? QStringLiteral(" \u00b7 ") + *line.warning : QString())
                             + QStringLiteral("]"));
            else
                lines.append(line.tag + QLatin1Char(':') + line.row.item.id);
        }
        EXPECT_EQ(lines, c.lines) << c.name;
    }
    // The thumbnail adds to the file count but is neither a photo nor a movie, so one pair reads
    // as 1 movie and 2 files.
    EXPECT_EQ(RQ7ForUploadsGroups::summary({item("/f/A.mp4", Movie), item("/f/A.mp4.jpg", Thumb)}),
              QStringLiteral("0 photos \u00b7 1 movie \u00b7 2 files"));
}

// A movie counts as half a pair unless hasPartner is passed as true. The return value is filled by
// position, so its order must follow the members of DoneUploadEntry.
DoneUploadEntry entry(const char *name, RQ7ItemKind kind, bool hasPartner = false, qint64 size = 1000)
{
    const QString fileName = QString::fromUtf8(name);
    return {fileName, fileName, kind, QStringLiteral("A"), {}, size, hasPartner};
}

TEST(RQ7UploadQueueSection, TabsCaptionsAndBreakdown)
{
    LocaleScope locale;
    using S = RQ7UploadQueueSection;
    EXPECT_EQ(S::forUploadsTitle(1234), QStringLiteral("forUploads (1,234)"));
    EXPECT_EQ(S::doneUploadsTitle(false, 0), QStringLiteral("doneUploads"));
    EXPECT_EQ(S::doneUploadsTitle(true, 2), QStringLiteral("doneUploads (2)"));
    // The values are loaded, today, entries listed and total in the folder. The "showing" wording
    // appears when fewer entries are listed than exist, as with 100 of 1,500. Before loading, the
    // numbers are ignored.
    const std::tuple<bool, int, int, int, const char *> counts[] = {
        {false, 0, 0, 0, "Reading doneUpload\u2026"},
        {true, 2, 2, 2, "2 today \u00b7 2 in folder"},
        {true, 0, 0, 0, "0 today \u00b7 0 in folder"},
        {true, 5, 100, 1500, "5 today \u00b7 showing 100 of 1,500"},
    };
    for (const auto &[loaded, today, entries, total, text] : counts)
        EXPECT_EQ(S::countsLine(loaded, today, entries, total), QString::fromUtf8(text));
    // The six numbers are photos, movies, unpaired, others, files and customers. Unpaired and
    // others are left out at zero, but the remaining four are printed even then. An all-zero
    // breakdown, or one not yet loaded, gives no line at all.
    const std::tuple<bool, DoneUploadsBreakdown, std::optional<QString>> breakdowns[] = {
        {true, {1, 1, 0, 0, 3, 2}, "1 photo \u00b7 1 movie \u00b7 3 files \u00b7 2 customers"},
        {true, {0, 0, 0, 1, 1, 0}, "0 photos \u00b7 0 movies \u00b7 1 other \u00b7 1 file \u00b7 0 customers"},
        {true, {2, 0, 1, 0, 3, 1}, "2 photos \u00b7 0 movies \u00b7 1 unpaired \u00b7 3 files \u00b7 1 customer"},
        {true, {}, std::nullopt},
        {false, {1, 0, 0, 0, 1, 1}, std::nullopt},
    };
    for (const auto &[loaded, breakdown, text] : breakdowns)
        EXPECT_EQ(S::breakdownLine(loaded, breakdown), text);
    // Zero, negative and not-a-number rates give no text, so a caller must handle an empty result.
    EXPECT_EQ(S::rateText(0), std::nullopt);
    EXPECT_EQ(S::rateText(-3), std::nullopt);
    EXPECT_EQ(S::rateText(std::nan("")), std::nullopt);
    EXPECT_EQ(S::rateText(1234.9), QStringLiteral("1.2 kB/s"));
    // A finished movie has a picture only if its partner is there, since the path is built from
    // the movie name plus ".jpg". This is stricter than the waiting queue, where the same path is
    // returned without a known thumbnail.
    EXPECT_EQ(S::donePicture(entry("A_1.mp4", Movie, true), QStringLiteral("/d")), QStringLiteral("/d/A_1.mp4.jpg"));
    EXPECT_EQ(S::donePicture(entry("A_1.mp4", Movie), QStringLiteral("/d")), std::nullopt);
    EXPECT_EQ(S::donePicture(entry("B_1.jpg", Photo), QStringLiteral("/d")), QStringLiteral("/d/B_1.jpg"));
}

TEST(RQ7UploadQueueSection, ConfirmationTextsAndTheUploadAgainSwitch)
{
    LocaleScope locale;
    using S = RQ7UploadQueueSection;
    const QString leave = QStringLiteral("They leave doneUpload and won't be uploaded again. You can put them back from the Trash.");
    EXPECT_EQ(S::trashTitle({entry("A_1.mp4", Movie, true)}), QStringLiteral("Move A_1.mp4 to the Trash?"));
    EXPECT_EQ(S::trashMessage({entry("A_1.mp4", Movie, true)}),
              QStringLiteral("Each movie goes with its thumbnail (.mp4.jpg). ") + leave);
    const QList<DoneUploadEntry> photos{entry("P_1.jpg", Photo), entry("P_2.jpg", Photo), entry("P_3.jpg", Photo)};
    EXPECT_EQ(S::trashTitle(photos), QStringLiteral("Move 3 items to the Trash?"));
    EXPECT_EQ(S::trashMessage(photos), leave);

    // Half pairs stay out of Upload Again.
    const QList<DoneUploadEntry> mixed{entry("A_1.mp4", Movie, true), entry("B_1.mp4.jpg", Thumb), entry("C_1.mp4", Movie)};
    // Only the movie with its partner stays; the lone thumbnail and the movie without one are both
    // dropped.
    EXPECT_EQ(S::againEntries(mixed), QList<DoneUploadEntry>{mixed.first()});
    // The arguments are the entries that can go again and the entries selected. When they differ,
    // the tooltip explains the rows left out.
    EXPECT_EQ(S::againTooltip(1, 2), QStringLiteral("Half of a movie pair can't upload on its own \u2014 those rows are left out."));
    EXPECT_EQ(S::againTooltip(2, 2), QStringLiteral("Put the selected files back in forUpload"));
    EXPECT_FALSE(S::asksBeforeUploadAgain(20));
    EXPECT_TRUE(S::asksBeforeUploadAgain(21));

    // Twenty photos of 100,000 bytes plus one movie of 900,000 make 2,900,000 bytes, shown as 2.9
    // MB. The identical photo entries are counted one by one, not merged. The second movie brings
    // the total to 3.0 MB and switches the sentence to the plural.
    QList<DoneUploadEntry> many(20, entry("P.jpg", Photo, false, 100'000));
    many.append(entry("M.mp4", Movie, true, 900'000));
    EXPECT_EQ(S::againTitle(many), QStringLiteral("Upload 21 items again?"));
    EXPECT_EQ(S::againMessage(many), QStringLiteral("They go back into forUpload and are all sent to the server again. "
                                                    "1 is a movie (each with its thumbnail). 2.9 MB in all."));
    many.append(entry("N.mp4", Movie, true, 100'000));
    EXPECT_TRUE(S::againMessage(many).contains(QStringLiteral(" 2 are movies (each with its thumbnail). 3.0 MB in all.")));
    EXPECT_EQ(S::movingText(0, 3), QStringLiteral("Moving 0 of 3 to the Trash\u2026"));
}

TEST(RQ7UploadQueueSection, FillHeightSettles)
{
    using S = RQ7UploadQueueSection;
    // Each case holds the current height, the bottom to fill to, the caption's bottom and the
    // expected new height. The gap is added to the height: 240 + 600 - 500 = 340. A gap of -0.3
    // gives no change, which stops the layout from adjusting itself endlessly. 240 + 100 - 900
    // would be negative, so the result stops at 152. If either position is unknown, nothing
    // changes.
    const std::tuple<double, std::optional<double>, std::optional<double>, std::optional<double>> cases[] = {
        {240, 600, 500, 340},
        {340, 600, 600.3, std::nullopt},
        {240, 100, 900, 152},
        {240, std::nullopt, 500, std::nullopt},
        {240, 600, std::nullopt, std::nullopt},
    };
    for (const auto &[height, fillBottom, captionBottom, next] : cases)
        EXPECT_EQ(S::nextFillHeight(height, fillBottom, captionBottom), next);
}

} // namespace
