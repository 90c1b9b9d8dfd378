// Every settings page in a real Settings window under Xvfb with openbox
// (run-on-x11.sh); skipped on any other platform. With QUIL_SETTINGS_SHOTS
// naming a folder, each page is also saved there at 1280 × 720 as
// settings-<page>.png, a long page as settings-<page>-<n>.png scrolled on.
#include "Settings/SalesSettingsWindowView.h"
#include "Settings/SettingsSection.h"
#include "Settings/SettingsView.h"
#include "Shell/SettingsWindow.h"

#include <QuilPlatform/UserDefaults.h>
#include <QuilTestSupport/WaitFor.h>
#include <QuilUIKit/SettingsTabsToolbarItem.h>

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QUuid>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

QString freshDomain()
{
    return QStringLiteral("test.settingsx11.") + QUuid::createUuid().toString(QUuid::WithoutBraces);
}

// Saves the window, and once more for each further screenful of a long page.
void saveShots(QWidget &window, const QString &name)
{
    const QString folder = qEnvironmentVariable("QUIL_SETTINGS_SHOTS");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    QScrollArea *page = nullptr;
    for (QScrollArea *area : window.findChildren<QScrollArea *>()) {
        if (area->isVisible() && (!page || area->height() > page->height()))
            page = area;
    }
    QScrollBar *bar = page ? page->verticalScrollBar() : nullptr;
    if (bar)
        bar->setValue(0);
    for (int n = 1; n <= 6; ++n) {
        QCoreApplication::processEvents();
        const QString file = n == 1 ? QStringLiteral("settings-%1.png").arg(name)
                                    : QStringLiteral("settings-%1-%2.png").arg(name).arg(n);
        window.grab().save(QDir(folder).filePath(file));
        if (!bar || bar->value() >= bar->maximum())
            break;
        bar->setValue(bar->value() + bar->pageStep());
    }
    if (bar)
        bar->setValue(0);
}

} // namespace

TEST(SettingsWindowOnX11, EveryPageOpensAndFollowsAChangeMadeInAnotherWindow)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs X11";
    UserDefaults defaults(freshDomain(), UserDefaults::Access::ReadWrite, {});
    defaults.set(QStringLiteral("prefStartupMode"), 1);
    SettingsWindow first(defaults);
    SettingsView second(defaults);
    for (QWidget *window : {static_cast<QWidget *>(&first), static_cast<QWidget *>(&second)}) {
        window->resize(1280, 720);
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    }
    ASSERT_TRUE(waitFor([&] { return first.size() == QSize(1280, 720); }));
    saveShots(first, QStringLiteral("camera-station"));
    // The same key changed in one window is shown by the other at once.
    auto *pattern = first.findChild<QLineEdit *>(QStringLiteral("prefDailyDateFormat"));
    auto *otherPattern = second.findChild<QLineEdit *>(QStringLiteral("prefDailyDateFormat"));
    ASSERT_TRUE(pattern && otherPattern);
    pattern->setText(QStringLiteral("yyyy-MM-dd"));
    Q_EMIT pattern->textEdited(pattern->text());
    EXPECT_EQ(otherPattern->text(), QStringLiteral("yyyy-MM-dd"));
    const QList<SettingsSection *> sections = first.findChildren<SettingsSection *>();
    ASSERT_FALSE(sections.isEmpty());
    sections.first()->toggle();
    EXPECT_FALSE(second.findChild<SettingsSection *>(sections.first()->objectName())->isExpanded());
    sections.first()->toggle();

    // Choosing the Sales Station turns both windows into the tabbed pages, in place.
    const QRect frame = first.geometry();
    defaults.set(QStringLiteral("prefStartupMode"), 2);
    ASSERT_TRUE(waitFor([&] { return second.shownMode() == 2; }));
    auto *view = first.findChild<SalesSettingsWindowView *>();
    ASSERT_TRUE(view);
    EXPECT_EQ(first.geometry(), frame);
    SettingsTabsToolbarItem *picker = view->picker();
    // The picker sits centred above the form.
    const QRect pickerInWindow(picker->mapTo(&first, QPoint()), picker->size());
    EXPECT_LE(std::abs(pickerInWindow.center().x() - first.width() / 2), 2);
    EXPECT_LT(pickerInWindow.bottom(), view->form()->mapTo(&first, QPoint()).y() + 1);
    for (int i = 0; i < picker->count(); ++i) {
        picker->segment(i)->click();
        EXPECT_TRUE(view->form()->isVisible());
        EXPECT_EQ(picker->currentIndex(), i);
        saveShots(first, QStringLiteral("sales-") + picker->tabText(i).toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    }
    first.hide();
}
