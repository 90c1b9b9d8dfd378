/*
 * Checks the sheet that lists how the stored settings differ from a new install. The test writes a
 * whole settings domain, opens the sheet on it, and reads back the summary, the section titles,
 * the log line and the copied text. A later change to the settings is taken over by calling
 * refresh.
 */
#include "Settings/FactoryChangesView.h"

#include <QuilTestSupport/LogCapture.h>

#include <QuilPlatform/UserDefaults.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

using namespace quil;

namespace {

QString s(const char *text)
{
    return QString::fromUtf8(text);
}

// Titles of the top level only, in the order shown; the settings below them are left out.
QStringList sectionTitles(const QTreeWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->topLevelItemCount(); ++i)
        out << list->topLevelItem(i)->text(0);
    return out;
}

TEST(FactoryChangesView, GroupsTheChangesAndCopiesTheReport)
{
    UserDefaults defaults(s("test.FactoryChangesView"), UserDefaults::Access::ReadWrite, {s("QuilVideoAppTests")});
    // Empties whatever an earlier run has stored under this name, so the first sheet starts from
    // nothing.
    defaults.setPersistentDomain({});
    FactoryChangesView empty(defaults, {});
    EXPECT_EQ(empty.summaryLabel()->text(), s("No setting differs from a new install."));
    EXPECT_TRUE(sectionTitles(empty.list()).isEmpty());

    // One key for each group: the first differs from the factory value, the second is stored but
    // equal to it, and the third is not a setting with a factory value. Only the first counts in
    // the summary.
    defaults.setPersistentDomain({{s("preDoAllowBarcodeScan"), true},
                                  {s("prefStartupMode"), qlonglong(5)},
                                  {s("settingsSectionExpanded.General"), true}});
    bool done = false;
    test::LogCapture log;
    FactoryChangesView sheet(defaults, [&] { done = true; });
    sheet.show();
    EXPECT_EQ(sheet.summaryLabel()->text(), s("1 setting differ from a new install."));
    EXPECT_EQ(sectionTitles(sheet.list()),
              (QStringList{s("Camera"), s("Stored, same as factory (1)"),
                           s("Other keys (1) — window positions, section states, retired prefs")}));
    EXPECT_EQ(log.messages(s("prefs")), QStringList{s("Show Changes from Factory: 1 changed — preDoAllowBarcodeScan=ON")});

    sheet.copyReport();
    EXPECT_EQ(sheet.copyButton()->text(), s("Copied"));
    const QString report = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(report.startsWith(s("QuilVideo changes from factory — ")));
    EXPECT_TRUE(report.contains(s("Changed from factory (1):\n  [Camera] Allow barcode scan (preDoAllowBarcodeScan): ON — factory OFF")));

    // A second changed setting in another section. The button goes back from "Copied" because the
    // copied report no longer matches the list.
    defaults.set(s("prefDoBurnUSBFlash"), true);
    sheet.refresh();
    EXPECT_EQ(sheet.copyButton()->text(), s("Copy as Text"));
    EXPECT_EQ(sheet.summaryLabel()->text(), s("2 settings differ from a new install."));
    // Sections with changes come first, so the first two are enough to check here.
    EXPECT_EQ(sectionTitles(sheet.list()).mid(0, 2), (QStringList{s("Camera"), s("Sales")}));
    // The button is looked up by its text, and the click has to reach the callback given to the
    // constructor.
    for (auto *button : sheet.findChildren<QPushButton *>()) {
        if (button->text() == s("Done"))
            button->click();
    }
    EXPECT_TRUE(done);
}

} // namespace
