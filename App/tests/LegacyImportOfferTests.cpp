/*
 * Checks when the offer to import old settings counts as used up. Each case opens the review
 * through the offer, answers it in one way, then reads both the stored flag and whether the offer
 * is still due. Leaving the review open or destroying it keeps the offer alive; cancelling or
 * importing ends it.
 */
#include "Settings/LegacyImportRequest.h"
#include "Settings/LegacyImportSummaryView.h"
#include "Shell/LegacyImportOffer.h"

#include <QuilPlatform/CredentialStore.h>
#include <QuilPlatform/PropertyList.h>
#include <QuilPlatform/UserDefaults.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>

using namespace quil;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// The review is driven directly: the offer's own alert is modal and stays out of tests.
TEST(LegacyImportOffer, CountsAsUsedOnlyAfterAnImportOrACancel)
{
    // Written once, at the path the application itself looks up, and removed after the last case
    // so that later tests don't find it.
    const QString legacy = legacyPrefsFilePath();
    QDir().mkpath(QFileInfo(legacy).path());
    PropertyList::writeFile(legacy, QVariantMap{{s("prefAppVersion"), s("v2.9")}, {s("prefStartupMode"), 1}},
                            PropertyList::Format::Xml);
    struct Case {
        const char *name;
        std::function<void(LegacyImportSummaryView *)> answer;
        bool used;
    };
    const Case cases[] = {
        {"review merely open", [](LegacyImportSummaryView *) {}, false},
        {"review closed by a quit", [](LegacyImportSummaryView *sheet) { delete sheet; }, false},
        {"cancelled", [](LegacyImportSummaryView *sheet) { sheet->reject(); }, true},
        {"imported", [](LegacyImportSummaryView *sheet) { sheet->performImport(); }, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir folder;
        UserDefaults defaults(s("test.LegacyImportOffer"), UserDefaults::Access::ReadWrite, {s("QuilVideoAppTests")});
        // All cases share one domain name. Without this, the flag set by one case would make the
        // offer not due in the next.
        defaults.setPersistentDomain({});
        QWidget picker;
        auto *offer = new LegacyImportOffer(defaults, &picker);
        ASSERT_TRUE(offer->isDue());
        // One answer deletes the sheet, so it is held by a QPointer, which turns null then instead
        // of dangling.
        QPointer<LegacyImportSummaryView> sheet = offer->openReview(SettingsImportStore(
            defaults, folder.filePath(s("Imports")), CredentialStore(folder.filePath(s("credentials"))),
            &QDateTime::currentDateTime,
            [] { return std::pair(QList<SettingsFileDevice>(), QList<SettingsFileDevice>()); }));
        ASSERT_TRUE(sheet);
        c.answer(sheet);
        EXPECT_EQ(defaults.boolValue(s("prefLegacyImportOffered"), false), c.used);
        // Due is the exact opposite of used: the same offer object must notice the change without
        // being made again.
        EXPECT_EQ(offer->isDue(), !c.used);
    }
    QFile::remove(legacy);
}

} // namespace
