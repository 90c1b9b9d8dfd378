/*
 * Builds each of the two import review sheets from a hand-made request and checks its labels, tree
 * rows and import button without opening a dialog. A sheet imports through a store that writes to
 * the fixture's defaults and temporary folder, then reports through a callback that the tests
 * record in `done`. What a click changed can therefore be read back from the same defaults. The
 * tree is flattened to strings, so one comparison covers section order, counts and row text.
 */
#include "Settings/LegacyImportSummaryView.h"
#include "Settings/OwnSettingsReviewView.h"

#include <QuilTestSupport/TestFiles.h>

#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/UserDefaults.h>

#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace quil;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

class ImportReviewSheets : public ::testing::Test {
protected:
    ImportReviewSheets()
        : defaults(s("test.ImportReviewSheets"), UserDefaults::Access::ReadWrite, {s("QuilVideoAppTests")})
    {
        // The domain name is the same for every test here, so it is emptied first. A value kept
        // from an earlier test could otherwise spoil the check that a failed import set nothing.
        defaults.setPersistentDomain({});
    }

    // Each call makes a new store over the same defaults and folder, so a sheet's writes are
    // visible to the test. The last argument lists devices and returns two empty lists, which
    // keeps the results independent of the hardware on the machine.
    SettingsImportStore store()
    {
        return SettingsImportStore(defaults, folder.filePath(s("Imports")), CredentialStore(folder.filePath(s("cred"))),
                                   &QDateTime::currentDateTime,
                                   [] { return std::pair(QList<SettingsFileDevice>(), QList<SettingsFileDevice>()); });
    }

    // Gives each section's title followed by its rows as "  first column | second column". A row
    // with no second text still ends in " | ", which is why some expected strings do. Just two
    // levels are read; anything nested deeper would go unnoticed.
    static QStringList sections(const QTreeWidget *list)
    {
        QStringList out;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            const auto *section = list->topLevelItem(i);
            out << section->text(0);
            for (int j = 0; j < section->childCount(); ++j)
                out << s("  ") + section->child(j)->text(0) + s(" | ") + section->child(j)->text(1);
        }
        return out;
    }

    QTemporaryDir folder;
    UserDefaults defaults;
    // Empty until a sheet calls back, so "never reported" can be told from "reported false".
    std::optional<bool> done;
};

TEST_F(ImportReviewSheets, LegacyReviewWithNothingToImportCannotImport)
{
    // Three keys that all stay behind: two are known and skipped with a reason, and X is not
    // known, which gives the 0, 2 and 1 of the subtitle. The request names prefAppVersion before
    // fooIsValid, but the sheet lists them alphabetically.
    auto request = LegacyImportRequest::make(s("Quil-Video settings on this computer"),
                                             {{s("prefAppVersion"), s("v2.9")}, {s("fooIsValid"), true}, {s("X"), 1}},
                                             std::nullopt);
    LegacyImportSummaryView sheet(request, [&](bool imported) { done = imported; }, nullptr, store());
    EXPECT_EQ(sheet.subtitleLabel()->text(),
              s("From Quil-Video settings on this computer: 0 to import, 2 skipped on purpose, 1 not used by this app."));
    EXPECT_EQ(sections(sheet.list()),
              (QStringList{s("Will be imported (0)"), s("Skipped on purpose (2)"),
                           s("  fooIsValid | old app's folder-check flag"),
                           s("  prefAppVersion | old app's version string"), s("Not used by this app (1)"), s("  X | ")}));
    EXPECT_FALSE(sheet.importButton()->isEnabled());
    EXPECT_EQ(sheet.importButton()->text(), s("Import 0 Settings"));
}

TEST_F(ImportReviewSheets, OwnReviewShowsNotesFirstAndAFailedImportStaysOpen)
{
    OwnSettingsRequest request;
    request.path = s("/media/usb/x.plist");
    request.plan.apply = {{s("prefStartupMode"), qlonglong(1)}};
    request.plan.notes = {s("Camera “A” isn't connected — using System Default")};
    OwnSettingsReviewView sheet(request, [&](bool imported) { done = imported; }, nullptr, store());
    EXPECT_EQ(sheet.subtitleLabel()->text(), s("From x.plist: 1 settings to import."));
    // The note comes before the settings, and having no second text it ends in a bare separator.
    EXPECT_EQ(sections(sheet.list()),
              (QStringList{s("Camera & microphone"), s("  Camera “A” isn't connected — using System Default | "),
                           s("Will be imported (1)"), s("  prefStartupMode | 1")}));
    EXPECT_EQ(sheet.footerLabel()->text(), ImportReviewSheet::footerHint());

    // A plain file now sits at the path the store uses for its backup folder, so the backup can't
    // be written and the import has to stop there.
    test::writeFile(folder.filePath(s("Imports")), "in the way");
    sheet.importButton()->click();
    ASSERT_TRUE(sheet.failure());
    EXPECT_TRUE(sheet.failure()->startsWith(s("Nothing was imported — couldn't write the backup: ")));
    EXPECT_EQ(sheet.footerLabel()->text(), *sheet.failure());
    // The backup comes before the first setting is written. After its failure the callback has not
    // run and the defaults are untouched, so the user can try again.
    EXPECT_FALSE(done);
    EXPECT_FALSE(defaults.value(s("prefStartupMode")).isValid());

    // With the obstacle gone, a second click on the same sheet goes through. This shows that a
    // failure leaves the button and the request usable.
    QFile::remove(folder.filePath(s("Imports")));
    sheet.importButton()->click();
    EXPECT_EQ(done, true);
    EXPECT_EQ(defaults.value(s("prefStartupMode")), QVariant(qlonglong(1)));
}

// The review names what stays behind and why: a refused value with its
// reason, keys this version doesn't have, and upload keys, which live in
// Settings ▸ Uploads and never come from a settings file.
TEST_F(ImportReviewSheets, OwnReviewNamesRefusedValuesAndWhatFilesDontCarry)
{
    OwnSettingsRequest request;
    request.path = s("/media/usb/x.plist");
    request.plan.apply = {{s("prefStartupMode"), qlonglong(1)}};
    request.plan.refused = {{s("prefKeepCustomerMovieDays"), s("value must be a whole number from 0 to 36500")}};
    // One list of unknown keys ends up in two sections. The two upload keys share a single row,
    // yet the heading counts keys and says 2; the remaining key is listed as not in this version.
    request.plan.unknown = {s("prefRQ7UploadAccount"), s("prefRQ7UploadKeyPassword"), s("uiCameraLastSettingsTab")};
    OwnSettingsReviewView sheet(request, [&](bool imported) { done = imported; }, nullptr, store());
    EXPECT_EQ(sections(sheet.list()),
              (QStringList{s("Will be imported (1)"), s("  prefStartupMode | 1"),
                           s("Refused, the rest is imported (1)"),
                           s("  prefKeepCustomerMovieDays | value must be a whole number from 0 to 36500"),
                           s("Not in this version (1)"), s("  uiCameraLastSettingsTab | "),
                           s("Not carried by settings files; set in Settings ▸ Uploads (2)"),
                           s("  prefRQ7UploadAccount, prefRQ7UploadKeyPassword | ")}));
}

TEST_F(ImportReviewSheets, SavedByTextNamesWhatTheFileSays)
{
    OwnSettingsRequest request;
    // Without a saved-by name the text is empty, and with one it brings its own leading space, so
    // it can be appended to a sentence either way.
    EXPECT_EQ(OwnSettingsReviewView::savedByText(request), QString());
    request.savedBy = s("QuilVideo 3.1");
    EXPECT_EQ(OwnSettingsReviewView::savedByText(request), s(" (saved by QuilVideo 3.1)"));
}

} // namespace
