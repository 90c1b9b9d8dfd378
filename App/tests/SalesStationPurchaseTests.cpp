// Purchases at the Sales Station: the e-mail and trim steps, the composing
// request, the upload package and burn copy, and one purchase at a time.
#include "SalesFixture.h"

#include <QuilTestSupport/BusPeer.h>
#include <QuilTestSupport/LogCapture.h>
#include <QuilVideoCore/ExifPlistEmbedder.h>
#include <QuilVideoPlayerKit/QuilPlayerController.h>

#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <functional>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;
using namespace std::chrono_literals;

namespace {

// Paths come back relative to `root`, so expected lists can be written as day folder plus file
// name. Hidden files are included on purpose: a dot-named temporary left behind by a delivery
// makes an exact list comparison fail. A folder that does not exist gives an empty list, the same
// as an empty one.
QStringList filesUnder(const QString &root)
{
    QStringList files;
    QDirIterator it(root, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    // The extra 1 drops the separator after the root: with root `/a/up`, `/a/up/20260115/x.mp4`
    // becomes `20260115/x.mp4`. The root must therefore be passed without a trailing slash.
    while (it.hasNext())
        files << it.next().mid(root.size() + 1);
    // QDirIterator promises no order, so the list is sorted before it is compared. A movie then
    // comes before its picture, `sold_X.mp4` before `sold_X.mp4.jpg`.
    files.sort();
    return files;
}

// Seconds, read from the probe's `format.duration`, which is text there. A missing value ends as
// 0.0 and not as an error, so a file that can't be probed fails the duration checks by being too
// short.
double durationOf(const QString &movie)
{
    return MediaFixtures::probe(movie).value(QStringLiteral("format")).toObject().value(QStringLiteral("duration"))
        .toString()
        .toDouble();
}

// Selects `movie` as a search would.
BrowseClip clipOf(const QString &movie)
{
    // The path fills two of the fields and the rest is fixed, so two clips made here differ by
    // path alone.
    return BrowseClip{movie, QStringLiteral("C"), movie, std::nullopt, std::nullopt};
}

} // namespace

TEST(SalesStationEmail, TheAddressRuleAndItsConfirmation)
{
    // Each refused address breaks one rule or is empty: no dot in the domain, a one-letter ending,
    // a second @, a space, a letter outside ASCII, a trailing newline. The newline case means that
    // the rule does no trimming of its own; the caller has to trim first.
    const std::pair<const char *, bool> addresses[] = {
        {"ann@example.com", true},     {"a.b+c_d%e-f@mail.example.co", true}, {"ann@example", false},
        {"ann@example.c", false},      {"ann@@example.com", false},           {"ann example@x.com", false},
        {"anné@example.com", false},   {"ann@example.com\n", false},          {"", false},
    };
    for (const auto &[address, ok] : addresses) {
        SCOPED_TRACE(address);
        EXPECT_EQ(SalesStationModel::isValidEmail(QString::fromUtf8(address)), ok);
    }

    SalesFixture s;
    s.set("prefPromptForEmail", true);
    s.set("prefMustConfirmEmail", true);
    SalesStationModel &m = *s.model;
    m.playClip(clipOf(s.makeMovie(QStringLiteral("E1_m001.mp4"))));
    // With the prompt on, the purchase stops at the sheet and goes on from
    // `finishEmailEntry(true)`.
    m.purchaseSelectedClip();
    ASSERT_TRUE(m.showEmailSheet());

    // The confirmation has not been filled in yet, but the message is about the format: the
    // address is checked before the two fields are compared.
    m.setEmailText(QStringLiteral("ann@example"));
    m.finishEmailEntry(true);
    EXPECT_EQ(m.emailErrorMessage(), QStringLiteral("Please Enter A Valid EMAIL -> name@example.com..."));
    // The rule refuses spaces and newlines, so getting as far as the mismatch message shows that
    // the text was trimmed before it was checked.
    m.setEmailText(QStringLiteral("  Ann@Example.com \n"));
    m.setEmailConfirmText(QStringLiteral("bob@example.com"));
    m.finishEmailEntry(true);
    EXPECT_EQ(m.emailErrorMessage(), QStringLiteral("Email addresses do not match."));
    EXPECT_TRUE(m.showEmailSheet());
    // A refused entry keeps the sheet open and starts no work, so the customer can correct it and
    // finish again.
    EXPECT_FALSE(m.isProcessing());

    // Letter case aside the two agree; the first field's address goes on, trimmed.
    s.set("prefEnablePrepareForUpload", true);
    m.setEmailConfirmText(QStringLiteral("ann@example.COM"));
    m.finishEmailEntry(true);
    EXPECT_FALSE(m.showEmailSheet());
    ASSERT_TRUE(s.purchased());
    // The address is read back from the property list embedded in the package's picture, which is
    // why the upload channel had to be switched on before the purchase went on.
    const QString info = s.webUpload + u'/' + s.day + QStringLiteral("/sold_E1_m001.mp4.jpg");
    const auto record = ExifPlistEmbedder::read(info);
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->value(QStringLiteral("uploadInfo")).toMap().value(QStringLiteral("email")),
              QStringLiteral("Ann@Example.com"));
}

TEST(SalesStationPurchase, TheComposingRequestOfAPurchase)
{
    const QString in = QStringLiteral("/m/in.mp4");
    const QString out = QStringLiteral("/r/sold_in.mp4");
    // The 30 passed here gives a thumbnail timestamp of 15.0, half of it. The whole request is
    // compared, so a change to any compared encoding setting shows up here as well.
    const PipelineRequest full = SalesStationModel::purchaseRequest(in, out, QStringLiteral("/c/Chapter1.mov"),
                                                                    QStringLiteral("/c/Chapter3.mp4"), 30,
                                                                    QSizeF(1280, 720));
    const PipelineRequest expected(QUrl::fromLocalFile(in), QUrl::fromLocalFile(out), 15.0,
                                   QUrl::fromLocalFile(QStringLiteral("/c/Chapter1.mov")),
                                   QUrl::fromLocalFile(QStringLiteral("/c/Chapter3.mp4")), QSizeF(1280, 720), 30, 28,
                                   QStringLiteral("superfast"), std::nullopt, false, 0, 0.4);
    EXPECT_TRUE(full == expected);
    // A limit of 0 gives no thumbnail timestamp at all, not one of 0.0. Absent chapters and an
    // absent size stay absent and are not replaced by defaults.
    const PipelineRequest bare = SalesStationModel::purchaseRequest(in, out, std::nullopt, std::nullopt, 0, std::nullopt);
    EXPECT_EQ(bare.thumbnailTimestamp, std::nullopt);
    EXPECT_EQ(bare.introURL, std::nullopt);
    EXPECT_EQ(bare.outroURL, std::nullopt);
    EXPECT_EQ(bare.outputSize, std::nullopt);
    // One decimal is kept: 12345 ms is 12.345 s and reads 12.3. Zero still shows its decimal.
    EXPECT_EQ(SalesStationModel::elapsedText(12345ms), QStringLiteral("12.3 sec"));
    EXPECT_EQ(SalesStationModel::elapsedText(0ms), QStringLiteral("0.0 sec"));
}

TEST(SalesStationPurchase, WithBothChannelsItDeliversThePackageAndTheBurnCopyAndSaysSo)
{
    SalesFixture s;
    s.set("prefEnablePrepareForUpload", true);
    s.set("prefDoBurnUSBFlash", true);
    s.set("prefKioskRecordingTimeLimit", 2);
    // This lead-in adds a second to the composed movie. The expected length of about 2.0 s, give
    // or take 0.3, would be missed if it were left out.
    MediaFixtures::makeMovie(s.content, QStringLiteral("Chapter1.mp4"), MovieRecipe::sized(160, 120, 1));
    // A copy left by an earlier sale of the same movie is replaced.
    QDir().mkpath(s.burn + u'/' + s.day);
    // Three bytes of old content are enough for the size comparison further down to fail if the
    // existing file were kept.
    QFile old(s.burn + u'/' + s.day + QStringLiteral("/sold_P1_m001.mp4"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("old");
    old.close();
    // Capturing starts before the purchase so that the composition's log line is caught.
    LogCapture log;
    SalesStationModel &m = *s.model;
    m.playClip(clipOf(s.makeMovie(QStringLiteral("P1_m001.mp4"))));

    m.purchaseSelectedClip();
    // Checked straight after the call, with no waiting in between: the busy state and its text are
    // set before `purchaseSelectedClip` returns.
    EXPECT_TRUE(m.isProcessing());
    EXPECT_EQ(m.statusText(), QStringLiteral("Processing Your Movie for Purchase!  Please Wait…"));
    ASSERT_TRUE(s.purchased());
    EXPECT_EQ(m.statusText(), QStringLiteral("Purchased ✓ P1_m001.mp4 → upload + burn folder"));
    const QString composed = SalesFixture::recordingFolder() + QStringLiteral("/sold_P1_m001.mp4");
    // The picture is written beside the composed movie too, not just in the upload package.
    EXPECT_TRUE(QFileInfo::exists(composed + QStringLiteral(".jpg")));
    EXPECT_NEAR(durationOf(composed), 2.0, 0.3); // lead-in and the movie
    EXPECT_EQ(filesUnder(s.webUpload), (QStringList{s.day + QStringLiteral("/sold_P1_m001.mp4"),
                                                    s.day + QStringLiteral("/sold_P1_m001.mp4.jpg")}));
    // With both channels on, the delivered URL is that of the upload copy, not the burn copy.
    EXPECT_EQ(m.lastDeliveredURL(), s.webUpload + u'/' + s.day + QStringLiteral("/sold_P1_m001.mp4"));
    // The burn folder gets the movie without its picture.
    EXPECT_EQ(filesUnder(s.burn), QStringList{s.day + QStringLiteral("/sold_P1_m001.mp4")});
    EXPECT_EQ(QFileInfo(s.burn + u'/' + s.day + QStringLiteral("/sold_P1_m001.mp4")).size(), QFileInfo(composed).size());
    // One composition writes one line to this category. The count is asserted because `first()`
    // below must not be called on an empty list.
    const QStringList lines = log.messages(QStringLiteral("pipeline"));
    ASSERT_EQ(lines.size(), 1);
    // The time taken differs from run to run, so only its form is matched: digits, a point, one
    // digit and `sec`, as `elapsedText` writes it.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\[AVFoundation \\(forced\\)\\] composed P1_m001\\.mp4 in \\d+\\.\\d sec$"))
                    .match(lines.first())
                    .hasMatch())
        << lines.first().toStdString();
}

TEST(SalesStationPurchase, WithBothChannelsOffTheMovieIsStillComposed)
{
    SalesFixture s;
    SalesStationModel &m = *s.model;
    m.playClip(clipOf(s.makeMovie(QStringLiteral("P2_m001.mp4"))));
    m.purchaseSelectedClip();
    ASSERT_TRUE(s.purchased());
    // Without a delivery the status names the composed file, `sold_P2_m001.mp4`; after a delivery
    // it names the source movie instead.
    EXPECT_EQ(m.statusText(), QStringLiteral("Processed (no delivery channels enabled): sold_P2_m001.mp4"));
    EXPECT_TRUE(QFileInfo::exists(SalesFixture::recordingFolder() + QStringLiteral("/sold_P2_m001.mp4")));
    EXPECT_TRUE(filesUnder(s.webUpload).isEmpty());
    EXPECT_TRUE(filesUnder(s.burn).isEmpty());
    EXPECT_EQ(m.lastDeliveredURL(), std::nullopt);
}

TEST(SalesStationPurchase, AtHalfPastMidnightThePackageGoesToThePreviousDayAndTheBurnCopyToToday)
{
    SalesFixture s;
    s.set("prefEnablePrepareForUpload", true);
    s.set("prefDoBurnUSBFlash", true);
    // The fixture's clock decides both day folders, so the real date of the run does not matter.
    // At 00:30 on the 16th the package goes under 20260115 and the burn copy under 20260116. The
    // hour at which the upload day changes is not fixed by this test.
    s.clock.setNow(QDateTime(QDate(2026, 1, 16), QTime(0, 30)));
    SalesStationModel &m = *s.model;
    m.playClip(clipOf(s.makeMovie(QStringLiteral("N1_m001.mp4"))));
    m.purchaseSelectedClip();
    ASSERT_TRUE(s.purchased());
    EXPECT_EQ(filesUnder(s.webUpload), (QStringList{QStringLiteral("20260115/sold_N1_m001.mp4"),
                                                    QStringLiteral("20260115/sold_N1_m001.mp4.jpg")}));
    EXPECT_EQ(filesUnder(s.burn), QStringList{QStringLiteral("20260116/sold_N1_m001.mp4")});
}

TEST(SalesStationPurchase, NoMovieOrAMissingFileIsReportedAndAFailedCompositionIsLogged)
{
    SalesFixture s;
    SalesStationModel &m = *s.model;
    // Nothing is selected yet. This and the missing file below are reported at once, without
    // processing having started.
    m.purchaseSelectedClip();
    EXPECT_EQ(m.statusText(), QStringLiteral("No selected movie to purchase (moved or deleted?)."));
    // `playClip` selects the path although no such file was made; the purchase is what finds it
    // missing.
    m.playClip(clipOf(s.dayFolder() + QStringLiteral("/GONE_m001.mp4")));
    m.purchaseSelectedClip();
    EXPECT_EQ(m.statusText(), QStringLiteral("No selected movie to purchase (moved or deleted?)."));
    EXPECT_FALSE(m.isProcessing());

    LogCapture log;
    QDir().mkpath(s.dayFolder());
    // This file exists, so it passes the check that stopped the two cases above and fails later,
    // while composing.
    const QString notAMovie = MediaFixtures::makeNonMovie(s.dayFolder(), QStringLiteral("BAD_m001.mp4"));
    m.playClip(clipOf(notAMovie));
    m.purchaseSelectedClip();
    // `purchased()` holds for a failed purchase too. It tells that the purchase has ended, and the
    // status text tells how.
    ASSERT_TRUE(s.purchased());
    EXPECT_TRUE(m.statusText().startsWith(QStringLiteral("Purchase processing failed: "))) << m.statusText().toStdString();
    bool logged = false;
    // The log may hold other entries, so one pipeline error that names the movie is enough.
    for (const auto &entry : log.entries())
        logged |= entry.category == QStringLiteral("pipeline") && entry.level == LogLevel::Error &&
                  entry.message.contains(QStringLiteral("BAD_m001.mp4"));
    EXPECT_TRUE(logged);
}

TEST(SalesStationPurchase, AFailedUploadPackageMakesNoBurnCopy)
{
    SalesFixture s;
    s.set("prefEnablePrepareForUpload", true);
    s.set("prefDoBurnUSBFlash", true);
    // A file where the upload folder should be.
    QDir(s.webUpload).removeRecursively();
    // The folder had to go first, since a file can't be created where a directory stands. No day
    // folder can be made beneath a plain file, whatever the permissions, so the package is bound
    // to fail.
    QFile blocker(s.webUpload);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SalesStationModel &m = *s.model;
    m.playClip(clipOf(s.makeMovie(QStringLiteral("U1_m001.mp4"))));
    m.purchaseSelectedClip();
    ASSERT_TRUE(s.purchased());
    EXPECT_TRUE(m.statusText().startsWith(QStringLiteral("Purchase processing failed: "))) << m.statusText().toStdString();
    // The package comes before the burn copy, and its failure ends the purchase there.
    EXPECT_TRUE(filesUnder(s.burn).isEmpty());
    // The busy state is cleared after a failure as well; otherwise later purchases would be
    // refused.
    EXPECT_FALSE(m.isProcessing());
}

TEST(SalesStationPurchase, AScanWhileTheEmailSheetIsOpenNeverGivesTheAddressToAnotherMovie)
{
    SalesFixture s;
    s.set("prefPromptForEmail", true);
    s.set("prefEnablePrepareForUpload", true);
    s.makeMovie(QStringLiteral("FIRST_m001.mp4"));
    s.makeMovie(QStringLiteral("SECOND_m001.mp4"));
    SalesStationModel &m = *s.model;
    // The search selects FIRST, and the purchase below takes that movie as its own when the sheet
    // opens.
    s.searchFor(QStringLiteral("FIRST"));
    m.purchaseSelectedClip();
    ASSERT_TRUE(m.showEmailSheet());

    // The next customer scans while the first one types.
    await(m.handleWedgeScan(QStringLiteral("SECOND")));
    // Makes sure the scan did move the selection. Without that, the checks below would pass even
    // if the purchase followed the selected clip.
    EXPECT_EQ(QFileInfo(m.selectedClip()->url).fileName(), QStringLiteral("SECOND_m001.mp4"));

    m.setEmailText(QStringLiteral("first@example.com"));
    // The purchase resumes with the movie it was started for, FIRST, although SECOND is the
    // selected clip by now.
    m.finishEmailEntry(true);
    ASSERT_TRUE(s.purchased());
    EXPECT_EQ(m.statusText(), QStringLiteral("Purchased ✓ FIRST_m001.mp4 → upload"));
    EXPECT_EQ(filesUnder(s.webUpload), (QStringList{s.day + QStringLiteral("/sold_FIRST_m001.mp4"),
                                                    s.day + QStringLiteral("/sold_FIRST_m001.mp4.jpg")}));
    EXPECT_FALSE(QFileInfo::exists(SalesFixture::recordingFolder() + QStringLiteral("/sold_SECOND_m001.mp4")));
}

TEST(SalesStationPurchase, TrimStepsAndATrimmedCopyThatBelongsToAnotherMovieOfTheSameName)
{
    SalesFixture s;
    s.set("prefDoAllowMovieToBeEdited", true);
    // The lengths tell which source was sold: 1 s for today's movie, 3 s for yesterday's and 0.5 s
    // for the trimmed copy. All sales here write the same `sold_T1_m001.mp4`, so its name alone
    // would prove nothing.
    const QString today = s.makeMovie(QStringLiteral("T1_m001.mp4"), {}, 1);
    const QString yesterday = s.makeMovie(QStringLiteral("T1_m001.mp4"), s.masters + QStringLiteral("/20260114"), 3);
    SalesStationModel &m = *s.model;

    // The first request opens the trim sheet and keeps the e-mail list for it.
    m.playClip(clipOf(today));
    m.purchaseSelectedClip();
    EXPECT_EQ(m.pendingTrimURL(), today);
    EXPECT_FALSE(m.isProcessing());
    // The place for the trimmed copy is known before any such file exists.
    const QString trimmed = *m.trimmedCopyURL();
    EXPECT_EQ(trimmed, SalesFixture::trimmedFolder() + QStringLiteral("/trimmed_T1_m001.mp4"));
    // The test does the trim editor's work: it puts a movie at the agreed place and then reports
    // it with `trimFinished`. The file has to be there before that call, because composing starts
    // from it.
    MediaFixtures::makeMovie(SalesFixture::trimmedFolder(), QStringLiteral("trimmed_T1_m001.mp4"),
                             MovieRecipe::sized(160, 120, 0.5));
    m.trimFinished(trimmed);
    EXPECT_EQ(m.pendingTrimURL(), std::nullopt);
    ASSERT_TRUE(s.purchased());
    const QString sold = SalesFixture::recordingFolder() + QStringLiteral("/sold_T1_m001.mp4");
    EXPECT_NEAR(durationOf(sold), 0.5, 0.2);

    // The same clip again: its trimmed copy is used without asking.
    m.purchaseSelectedClip();
    // Composing directly is right only because this copy was made from this very clip; the next
    // purchase shows that a matching file name is not enough.
    EXPECT_EQ(m.pendingTrimURL(), std::nullopt);
    ASSERT_TRUE(s.purchased());
    EXPECT_NEAR(durationOf(sold), 0.5, 0.2);

    // Another movie of the same file name is never sold as that copy: its
    // purchase asks for a trim, and cancelling it sells the whole movie.
    m.playClip(clipOf(yesterday));
    m.purchaseSelectedClip();
    EXPECT_EQ(m.pendingTrimURL(), yesterday);
    // Cancelling the trim does not cancel the purchase; it carries on with the untrimmed movie.
    m.trimCancelled();
    ASSERT_TRUE(s.purchased());
    EXPECT_NEAR(durationOf(sold), 3.0, 0.3);
    // With editing off there is no trim request to answer, and the sale must still be the 3 s
    // movie and not the 0.5 s copy.
    s.set("prefDoAllowMovieToBeEdited", false);
    m.purchaseSelectedClip();
    ASSERT_TRUE(s.purchased());
    EXPECT_NEAR(durationOf(sold), 3.0, 0.3);

    // A change of customer removes the copies.
    m.nextCustomer();
    EXPECT_FALSE(QFileInfo::exists(SalesFixture::trimmedFolder()));
    EXPECT_EQ(m.statusText(), SalesStationModel::kIdleStatus);
}

TEST(SalesStationPurchase, TwoBurnRequestsInARowComposeOnceAndTheSecondIsRefused)
{
    SalesFixture s;
    BusPeer peer;
    // Long enough to be composing still when the next messages come in.
    const QString movie = s.makeMovie(QStringLiteral("TWICE_m001.mp4"), {}, 6);
    const QString other = s.makeMovie(QStringLiteral("OTHER_m001.mp4"));
    SalesStationModel &m = *s.model;
    // The station has to be started before anything is posted, as its handling of these messages
    // is what is tested.
    m.start();
    LogCapture log;
    const auto burn = [&](const QString &path) {
        peer.post(QStringLiteral("quilXNotification"), QString(),
                  {{QStringLiteral("action"), QStringLiteral("burnVideo")}, {QStringLiteral("movieFile"), path}});
    };
    burn(movie);
    // Messages arrive some time after they are posted. Waiting until the first is being processed
    // makes sure the next two meet a busy station.
    ASSERT_TRUE(waitFor([&] { return m.isProcessing(); }));
    burn(movie);
    burn(other);
    // A refusal leaves its trace in the log, so two such lines show that both messages have been
    // handled, the repeated movie and the other one alike.
    ASSERT_TRUE(waitFor([&] { return log.messages(QStringLiteral("sales")).filter(QStringLiteral("refused")).size() == 2; }));
    // A refused request for another movie must not change the selection either.
    EXPECT_EQ(QFileInfo(m.selectedClip()->url).fileName(), QStringLiteral("TWICE_m001.mp4"));
    ASSERT_TRUE(s.purchased());
    EXPECT_EQ(m.statusText(), QStringLiteral("Processed (no delivery channels enabled): sold_TWICE_m001.mp4"));
    EXPECT_EQ(log.messages(QStringLiteral("pipeline")).size(), 1);
    EXPECT_FALSE(QFileInfo::exists(SalesFixture::recordingFolder() + QStringLiteral("/sold_OTHER_m001.mp4")));

    // The purchase controls' other ways in are refused the same way.
    s.set("prefDoAllowMovieToBeEdited", false);
    // The selected movie is sold again to make the station busy a second time. Editing was
    // switched off first so that this call goes straight to composing and can't stop at the trim
    // sheet.
    m.purchaseSelectedClip();
    ASSERT_TRUE(m.isProcessing());
    m.purchaseSelectedClip();
    EXPECT_EQ(m.statusText(), SalesStationModel::kBusyStatus);
    m.beginPurchase({});
    m.trimCancelled();
    // Two refusals came from the messages, and one each from `purchaseSelectedClip`,
    // `beginPurchase` and `trimCancelled`, which makes 5.
    EXPECT_EQ(log.messages(QStringLiteral("sales")).filter(QStringLiteral("refused")).size(), 5);
    m.finishCustomer(); // does nothing while processing
    EXPECT_TRUE(m.selectedClip().has_value());
    ASSERT_TRUE(s.purchased());
    // One line for each of the two purchases that ran; the refused calls added none.
    EXPECT_EQ(log.messages(QStringLiteral("pipeline")).size(), 2);
}

// "Find Customer" and the companion's StopPlayingMovie remove the Trimmed
// folder; a purchase composing from its trimmed copy keeps that copy until it
// is done, and the folder goes then.
TEST(SalesStationPurchase, AChangeOfCustomerWhileComposingLeavesThePurchaseItsTrimmedCopy)
{
    SalesFixture s;
    BusPeer peer;
    s.set("prefDoAllowMovieToBeEdited", true);
    SalesStationModel &m = *s.model;
    m.start();
    // Two ways to the same change of customer: a direct call, which takes effect at once, and a
    // message, whose effect has to be waited for.
    const std::function<void()> changes[] = {
        [&] { m.nextCustomer(); },
        [&] {
            peer.post(QStringLiteral("quilXNotification"), QString(),
                      {{QStringLiteral("action"), QStringLiteral("StopPlayingMovie")}});
            // The cleared selection is the sign that the message was handled. A failed ASSERT
            // inside a lambda leaves just the lambda, so the round would go on with its remaining
            // checks after it.
            ASSERT_TRUE(waitFor([&] { return !m.selectedClip().has_value(); }, 60s));
        },
    };
    int round = 0;
    for (const auto &change : changes) {
        SCOPED_TRACE(round);
        // The rounds use CH1_m001.mp4 and CH2_m001.mp4, so the second can't pass on the first
        // one's output. The trace takes the number before it is raised and shows 0 and 1.
        const QString name = QStringLiteral("CH%1_m001.mp4").arg(++round);
        m.playClip(clipOf(s.makeMovie(name)));
        m.purchaseSelectedClip();
        ASSERT_TRUE(m.pendingTrimURL().has_value());
        const QString trimmed = *m.trimmedCopyURL();
        // Long enough to be composing still when the change of customer comes.
        MediaFixtures::makeMovie(SalesFixture::trimmedFolder(), QFileInfo(trimmed).fileName(),
                                 MovieRecipe::sized(160, 120, 3));
        m.trimFinished(trimmed);
        ASSERT_TRUE(m.isProcessing());
        change();
        // Composing may have ended while the message was awaited, and then the copy may rightly be
        // gone. It is required just while the purchase still runs.
        if (m.isProcessing()) {
            EXPECT_TRUE(QFileInfo::exists(trimmed)); // still the purchase's
        }
        ASSERT_TRUE(waitFor([&] { return !m.isProcessing(); }, 90s));
        // The change of customer's idle status may come after the outcome, never a failure.
        EXPECT_FALSE(m.statusText().startsWith(QStringLiteral("Purchase processing failed")))
            << m.statusText().toStdString();
        // The trimmed copy is the 3 s movie here, so this length shows that the purchase was
        // composed from it to the end.
        EXPECT_NEAR(durationOf(SalesFixture::recordingFolder() + QStringLiteral("/sold_") + name), 3.0, 0.3);
        // The removal asked for during composing was put off, not dropped.
        EXPECT_FALSE(QFileInfo::exists(SalesFixture::trimmedFolder()));
    }
}

// A burn copy that fails after the upload package was placed: the package and
// its URL stay, and the status says the purchase failed.
TEST(SalesStationPurchase, AFailedBurnCopyKeepsTheUploadPackageMadeBeforeIt)
{
    SalesFixture s;
    s.set("prefEnablePrepareForUpload", true);
    s.set("prefDoBurnUSBFlash", true);
    // A file where the burn folder should be.
    QDir(s.burn).removeRecursively();
    // The same obstacle as in the upload test, now at the second delivery: the package is complete
    // by the time the burn copy fails.
    QFile blocker(s.burn);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    SalesStationModel &m = *s.model;
    m.playClip(clipOf(s.makeMovie(QStringLiteral("BF_m001.mp4"))));
    m.purchaseSelectedClip();
    ASSERT_TRUE(s.purchased());
    EXPECT_TRUE(m.statusText().startsWith(QStringLiteral("Purchase processing failed: "))) << m.statusText().toStdString();
    EXPECT_EQ(filesUnder(s.webUpload), (QStringList{s.day + QStringLiteral("/sold_BF_m001.mp4"),
                                                    s.day + QStringLiteral("/sold_BF_m001.mp4.jpg")}));
    EXPECT_EQ(m.lastDeliveredURL(), s.webUpload + u'/' + s.day + QStringLiteral("/sold_BF_m001.mp4"));
    // The file in the way is left as it was and not replaced by a folder.
    EXPECT_TRUE(QFileInfo(s.burn).isFile());
    EXPECT_FALSE(m.isProcessing());
}

// A sale killed part-way leaves hidden temporaries in the upload and burn
// day folders; the next start removes them, and nothing else.
TEST(SalesStationPurchase, TheTemporariesOfAnInterruptedSaleGoAtTheNextStart)
{
    SalesFixture s;
    // The station starts a minute after the sale was killed.
    s.clock.setNow(QDateTime::currentDateTime().addSecs(60));
    // A fixed day, not the one on the station's clock: the clean-up has to look into other days'
    // folders as well.
    const QString uploadDay = s.webUpload + QStringLiteral("/20260114");
    const QString burnDay = s.burn + QStringLiteral("/20260114");
    // All of these start with a dot, have `sold_` in the name and end in `.part`. They lie in a
    // day folder or, as the last one does, directly in the burn folder.
    const QStringList leftovers{
        uploadDay + QStringLiteral("/.sold_K1_m001.mp4.part"),
        uploadDay + QStringLiteral("/..sold_K1_m001.mp4.part.Ab12Cd.part"),
        uploadDay + QStringLiteral("/.sold_K1_m001.mp4.jpg.part"),
        burnDay + QStringLiteral("/.sold_K1_m001.mp4.Xy34Zw.part"),
        s.burn + QStringLiteral("/.sold_K2_m001.mp4.Qr56St.part"),
    };
    // Each of these misses something the leftovers have: the `sold_` in the name, the leading dot,
    // or a place no deeper than a day folder.
    const QStringList others{
        uploadDay + QStringLiteral("/.K3_m001.mp4.part"), // a Camera Station job's, perhaps under way
        uploadDay + QStringLiteral("/sold_K0_m001.mp4"),
        uploadDay + QStringLiteral("/sold_K0_m001.mp4.part"),
        burnDay + QStringLiteral("/sold_K0_m001.mp4"),
        uploadDay + QStringLiteral("/deeper/.sold_K4_m001.mp4.part"),
    };
    for (const QString &path : leftovers + others) {
        QDir().mkpath(QFileInfo(path).path());
        // Opening for writing creates an empty file, closed again as the unnamed QFile goes. Its
        // time is the real present, a minute behind the station's clock set above.
        ASSERT_TRUE(QFile(path).open(QIODevice::WriteOnly)) << path.toStdString();
    }
    LogCapture log;
    s.model->start();
    // The summary line is awaited before the folders are checked, so the test does not rely on the
    // removal being over when `start()` returns.
    ASSERT_TRUE(waitFor([&] { return !log.messages(QStringLiteral("sales")).filter(QStringLiteral("interrupted")).isEmpty(); }));
    for (const QString &path : leftovers)
        EXPECT_FALSE(QFileInfo::exists(path)) << path.toStdString();
    for (const QString &path : others)
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    // Three files from the upload day, one from the burn day and one from the burn folder itself
    // make 5, reported together in a single line.
    EXPECT_EQ(log.messages(QStringLiteral("sales")).filter(QStringLiteral("interrupted")),
              QStringList{QStringLiteral("Removed 5 temporary file(s) of interrupted sales from the upload and burn folders")});
}
