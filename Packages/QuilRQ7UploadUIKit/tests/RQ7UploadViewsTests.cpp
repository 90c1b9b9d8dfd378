/*
 * Checks the row for a finished upload, the thumbnail widget and the progress layer over a
 * thumbnail. Some checks call static functions that turn plain values into texts, symbol names or
 * rectangles, so they need no window. The others build real widgets, find their children by object
 * name and, for the thumbnail, wait for a picture that arrives some time after show(). The
 * pictures are written into a temporary folder that lives as long as the test.
 */
#include "QuilRQ7UploadUIKit/DoneUploadRow.h"
#include "QuilRQ7UploadUIKit/RQ7Thumbnail.h"
#include "QuilRQ7UploadUIKit/RQ7ThumbnailProgress.h"

#include <QuilRQ7Upload/RQ7ItemProgress.h>
#include <QuilRQ7Upload/RQ7Thumbnails.h>
#include <QuilTestSupport/TestFiles.h>
#include <QuilTestSupport/WaitFor.h>

#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QThreadPool>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// The name fills both of the first two fields, and code and size are fixed. The time is the
// current one, so the date checks hand their own times to dateText instead.
DoneUploadEntry entry(const char *name, RQ7ItemKind kind, bool hasPartner = false)
{
    const QString fileName = QString::fromUtf8(name);
    return DoneUploadEntry{fileName, fileName, kind, QStringLiteral("ABC"), QDateTime::currentDateTime(), 1234,
                           hasPartner};
}

TEST(DoneUploadRow, TextsAndSymbols)
{
    EXPECT_EQ(DoneUploadRow::title(entry("A_1.mp4", RQ7ItemKind::Movie, true)), QStringLiteral("A_1.mp4 + .jpg"));
    EXPECT_EQ(DoneUploadRow::title(entry("A_1.mp4", RQ7ItemKind::Movie)), QStringLiteral("A_1.mp4"));
    EXPECT_EQ(DoneUploadRow::codeLine(QStringLiteral("ABC"), std::nullopt), QStringLiteral("code ABC"));
    // The middle dot joins the two parts only when a second text is given; with std::nullopt the
    // line ends after the code.
    EXPECT_EQ(DoneUploadRow::codeLine(QStringLiteral("ABC"), QStringLiteral("shop12 / 3")),
              QStringLiteral("code ABC \u00b7 shop12 / 3"));
    EXPECT_EQ(DoneUploadRow::kindSymbol(RQ7ItemKind::Photo), QStringLiteral("photo"));
    EXPECT_EQ(DoneUploadRow::kindSymbol(RQ7ItemKind::Movie), QStringLiteral("film"));
    EXPECT_EQ(DoneUploadRow::kindSymbol(RQ7ItemKind::MovieThumbnail), QStringLiteral("photo.on.rectangle"));

    // A default-constructed QLocale copies the current default. It is put back at the end because
    // the default is shared by the whole process and would reach later tests.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    const QDateTime now(QDate(2026, 3, 2), QTime(15, 0));
    // Taken from QLocale and not written out, since the exact characters of the short format
    // depend on Qt's locale data.
    const QString time = QLocale().toString(QTime(9, 30), QLocale::ShortFormat);
    EXPECT_EQ(DoneUploadRow::dateText(QDateTime(QDate(2026, 3, 2), QTime(9, 30)), now), time);
    // Yesterday, or the same moment seen after midnight: the date comes first.
    EXPECT_EQ(DoneUploadRow::dateText(QDateTime(QDate(2026, 3, 1), QTime(9, 30)), now),
              QLocale().toString(QDate(2026, 3, 1), QLocale::ShortFormat) + QLatin1Char(' ') + time);
    // 1234 / 1000 is 1.234, shown with one decimal. This runs before the old locale returns, so a
    // machine with a decimal comma gives the same text.
    EXPECT_EQ(DoneUploadRow::sizeText(1234), QStringLiteral("1.2 kB"));
    QLocale::setDefault(previous);
}

TEST(DoneUploadRow, ShowsAPictureOrTheKindSymbolAndElidesTheMiddleOfALongName)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("A_1.jpg"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::blue);
    ASSERT_TRUE(image.save(photo));

    DoneUploadRow withPicture(entry("A_1.jpg", RQ7ItemKind::Photo), std::nullopt, photo);
    auto *thumbnail = withPicture.findChild<RQ7Thumbnail *>(QStringLiteral("thumbnail"));
    ASSERT_NE(thumbnail, nullptr);
    EXPECT_EQ(thumbnail->size(), QSize(32, 32));
    EXPECT_EQ(thumbnail->fallbackIcon(), QStringLiteral("photo"));
    // The symbol label must not exist at all beside a picture; a hidden one would fail here.
    EXPECT_EQ(withPicture.findChild<QLabel *>(QStringLiteral("kindSymbol")), nullptr);

    DoneUploadRow withSymbol(entry("A_1.mp4.jpg", RQ7ItemKind::MovieThumbnail), QStringLiteral("shop12 / 3"),
                             std::nullopt);
    auto *symbol = withSymbol.findChild<QLabel *>(QStringLiteral("kindSymbol"));
    ASSERT_NE(symbol, nullptr);
    EXPECT_EQ(symbol->width(), DoneUploadRow::kSymbolWidth);
    EXPECT_EQ(symbol->toolTip(), QStringLiteral("photo.on.rectangle"));
    EXPECT_EQ(withSymbol.findChild<QLabel *>(QStringLiteral("codeLine"))->text(), QStringLiteral("code ABC \u00b7 shop12 / 3"));

    // 9 + 80 + 4 = 93 characters, and the partner adds " + .jpg", so the title cannot fit into a
    // row 260 pixels wide.
    const QString longName = QStringLiteral("CUSTOMER_") + QString(80, QLatin1Char('x')) + QStringLiteral(".mp4");
    DoneUploadRow narrow(entry(longName.toUtf8().constData(), RQ7ItemKind::Movie, true), std::nullopt, std::nullopt);
    narrow.resize(260, 40);
    // Shown before the text is read, because the label has its real width for eliding only once
    // the layout has run.
    narrow.show();
    const QString shown = narrow.findChild<QLabel *>(QStringLiteral("title"))->text();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("CUST"))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral(".mp4 + .jpg"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QChar(0x2026))) << shown.toStdString();
}

TEST(RQ7Thumbnail, LoadsWhileShownAndDropsThePictureWhenHidden)
{
    QTemporaryDir folder;
    const QString photo = folder.filePath(QStringLiteral("B_1.png"));
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::green);
    ASSERT_TRUE(image.save(photo));
    // A file without any bytes cannot be decoded, which gives the second half of the test a load
    // that fails.
    const QString empty = writeFile(folder.filePath(QStringLiteral("empty.jpg")), {});

    RQ7Thumbnail view(photo, QStringLiteral("photo"), 32);
    EXPECT_FALSE(view.hasImage());
    int loads = 0;
    QObject::connect(&view, &RQ7Thumbnail::loaded, [&] { ++loads; });
    view.show();
    ASSERT_TRUE(waitFor([&] { return view.hasImage(); }));
    view.hide();
    EXPECT_FALSE(view.hasImage());

    view.setPath(empty);
    view.show();
    // Waits for the signal and not for a picture: the failed load also emits loaded, taking the
    // count from 1 to 2, while hasImage() stays false.
    ASSERT_TRUE(waitFor([&] { return loads == 2; }));
    EXPECT_FALSE(view.hasImage()); // the placeholder with its symbol stays
    view.hide();
    QThreadPool::globalInstance()->waitForDone(30000);
}

TEST(RQ7ThumbnailProgress, FractionAndGeometry)
{
    struct Case {
        bool uploading;
        std::optional<RQ7Progress> progress;
        double fraction;
    };
    // Not uploading gives 0 even at 50 of 100, a total of 0 gives 0 and not a division by zero,
    // and 150 of 100 is capped at 1.
    const Case cases[] = {
        {false, RQ7Progress{50, 100}, 0},
        {true, std::nullopt, 0},
        {true, RQ7Progress{0, 0}, 0},
        {true, RQ7Progress{25, 100}, 0.25},
        {true, RQ7Progress{150, 100}, 1},
    };
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(RQ7ThumbnailProgress::fraction(c.uploading, c.progress), c.fraction);

    // The bar is 4 high at the bottom edge, so y is 40 - 4 = 36. At 0.25 the fill is 10 wide, and
    // the dimmed part starts at x = 10 with the remaining 30.
    const QSizeF square(40, 40);
    EXPECT_EQ(RQ7ThumbnailProgress::barTrack(square), QRectF(0, 36, 40, 4));
    EXPECT_EQ(RQ7ThumbnailProgress::barFill(square, 0.25), QRectF(0, 36, 10, 4));
    EXPECT_EQ(RQ7ThumbnailProgress::revealDim(square, 0), QRectF(0, 0, 40, 40));
    EXPECT_EQ(RQ7ThumbnailProgress::revealDim(square, 0.25), QRectF(10, 0, 30, 40));
    // The ring is sized by the shorter side, here the height of 30.
    EXPECT_DOUBLE_EQ(RQ7ThumbnailProgress::ringDiameter(QSizeF(40, 30)), 0.62 * 30);

    // Declared before the layer, which is given its address, so it is destroyed after it.
    RQ7ItemProgress progress;
    RQ7ThumbnailProgress layer(RQ7ProgressStyle::Ring, &progress, true);
    EXPECT_TRUE(layer.testAttribute(Qt::WA_TransparentForMouseEvents));
    progress.setProgress(RQ7Progress{30, 60});
    EXPECT_DOUBLE_EQ(layer.fraction(), 0.5);
    // The progress still stands at 30 of 60; switching off the upload alone brings the fraction to
    // 0.
    layer.setUploading(false);
    EXPECT_DOUBLE_EQ(layer.fraction(), 0);
}

} // namespace
