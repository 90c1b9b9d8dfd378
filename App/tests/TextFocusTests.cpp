#include "Common/EndEditingOnBackgroundClick.h"
#include "Common/NoInitialTextFocus.h"
#include "Common/TextInputHit.h"

#include <QuilTestSupport/WaitFor.h>

#include <QApplication>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// A small settings form: two fields, a date, a stepper and a button that takes no focus.
struct Form {
    explicit Form(QWidget *window)
    {
        auto *layout = new QVBoxLayout(window);
        first = new QLineEdit(window);
        second = new QLineEdit(window);
        date = new QDateEdit(window);
        stepper = new QSpinBox(window);
        button = new QPushButton(QStringLiteral("Apply"), window);
        button->setFocusPolicy(Qt::NoFocus);
        for (QWidget *w : {static_cast<QWidget *>(first), static_cast<QWidget *>(second), static_cast<QWidget *>(date),
                           static_cast<QWidget *>(stepper), static_cast<QWidget *>(button)})
            layout->addWidget(w);
        layout->addSpacing(80);
        window->resize(300, 320);
    }
    QLineEdit *first;
    QLineEdit *second;
    QDateEdit *date;
    QSpinBox *stepper;
    QPushButton *button;
};

bool showActive(QWidget &window)
{
    window.show();
    window.activateWindow();
    return QTest::qWaitForWindowActive(&window);
}

QPoint background(QWidget &window)
{
    return QPoint(window.width() / 2, window.height() - 20);
}

} // namespace

TEST(TextFocus, AWindowOpensAndReopensWithNoFieldFocused)
{
    QWidget window;
    Form form(&window);
    new NoInitialTextFocus(&window);
    // Qt hands the focus to this field as the window activates.
    form.first->setFocus();
    ASSERT_TRUE(showActive(window));
    EXPECT_TRUE(waitFor([&] { return !isTextInput(QApplication::focusWidget()); }));

    window.hide();
    form.second->setFocus();
    ASSERT_TRUE(showActive(window));
    EXPECT_TRUE(waitFor([&] { return !isTextInput(QApplication::focusWidget()); }));

    // The user clicks into a field afterwards: that focus stays.
    QTest::mouseClick(form.second, Qt::LeftButton);
    // The field the user chose keeps the window's focus.
    EXPECT_EQ(window.focusWidget(), form.second);
}

TEST(TextFocus, ABackgroundClickEndsEditingAndStillReachesWhatIsBelow)
{
    QWidget window;
    Form form(&window);
    new EndEditingOnBackgroundClick(&window);
    ASSERT_TRUE(showActive(window));
    form.first->setFocus();
    ASSERT_TRUE(form.first->hasFocus());

    QTest::mouseClick(form.second, Qt::LeftButton);
    EXPECT_TRUE(form.second->hasFocus());
    // Date fields and steppers count as text inputs, their arrows included.
    QTest::mouseClick(form.stepper, Qt::LeftButton, {}, QPoint(form.stepper->width() - 4, 4));
    EXPECT_TRUE(form.stepper->hasFocus());
    QTest::mouseClick(form.date, Qt::LeftButton);
    EXPECT_TRUE(form.date->hasFocus());

    int clicked = 0;
    QObject::connect(form.button, &QPushButton::clicked, [&] { ++clicked; });
    QTest::mouseClick(form.button, Qt::LeftButton);
    EXPECT_EQ(clicked, 1);
    EXPECT_FALSE(isTextInput(QApplication::focusWidget()));

    form.first->setFocus();
    QTest::mouseClick(&window, Qt::LeftButton, {}, background(window));
    EXPECT_FALSE(isTextInput(QApplication::focusWidget()));
    EXPECT_FALSE(isTextInputHit(&window, window.mapToGlobal(background(window))));
    EXPECT_TRUE(isTextInputHit(&window, form.first->mapToGlobal(QPoint(2, 2))));
}

TEST(TextFocus, EscapeInAFieldEndsEditingAndIsConsumedOtherwiseItPassesOn)
{
    QDialog dialog;
    Form form(&dialog);
    new EndEditingOnBackgroundClick(&dialog);
    ASSERT_TRUE(showActive(dialog));
    form.first->setFocus();
    QTest::keyClick(form.first, Qt::Key_Escape);
    EXPECT_FALSE(form.first->hasFocus());
    EXPECT_TRUE(dialog.isVisible()); // consumed: the dialog did not see it

    // No field focused: Escape goes on and cancels the dialog.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());

    // Other keys are left alone.
    ASSERT_TRUE(showActive(dialog));
    form.first->setFocus();
    QTest::keyClicks(form.first, QStringLiteral("ab"));
    EXPECT_EQ(form.first->text(), QStringLiteral("ab"));

    // With a dialog open over the window, Escape is that dialog's business: editing goes on.
    QDialog over(&dialog);
    over.show();
    form.first->setFocus();
    QTest::keyClick(form.first, Qt::Key_Escape);
    EXPECT_EQ(dialog.focusWidget(), form.first);
}
