/*
 * Runs the customer entry sheet against a real station model, with the test clock in place of real
 * waiting. The fixture asks for a take while the name prompt is switched on, which makes the model
 * ask for the sheet. Text, error message and open state all live in the model, so the test changes
 * one side and checks the other.
 */
#include "StationFixture.h"

#include "CameraStation/Window/CustomerEntrySheet.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

using namespace quil;
using namespace quil::test;

namespace {

// The sheet as the station opens it: the operator asked for a take while
// "prefPromptForIDBeforeRecording" is on.
struct SheetFixture : StationFixture {
    // Refers to the model in the base class. As a member of the derived class it is destroyed
    // first.
    std::unique_ptr<CustomerEntrySheet> sheet;

    SheetFixture()
    {
        set("prefPromptForIDBeforeRecording", true);
        set("prefDelayRecordingInSeconds", 1);
        // The preferences have to be set before this call: with the prompt on, it opens the entry
        // instead of starting a take.
        model->toggleRecording();
        EXPECT_TRUE(model->showEntrySheet());
        sheet = std::make_unique<CustomerEntrySheet>(*model);
        sheet->show();
    }
};

} // namespace

TEST(CustomerEntrySheet, EditsTheModelsEntryAndCancelOnlyCloses)
{
    SheetFixture s;
    CustomerEntrySheet &sheet = *s.sheet;
    EXPECT_EQ(sheet.findChild<QLabel *>(QStringLiteral("customerEntryTitle"))->text(),
              QStringLiteral("Please Enter Child's Name/ID"));
    EXPECT_EQ(sheet.field()->placeholderText(), QStringLiteral("< Please Enter Child's Name >"));
    EXPECT_EQ(sheet.field()->accessibleName(), QStringLiteral("Child's Name/ID"));
    EXPECT_GE(sheet.field()->width(), 320);
    EXPECT_EQ(sheet.cancelButton()->text(), QStringLiteral("Cancel"));
    EXPECT_EQ(sheet.startButton()->text(), QStringLiteral("Start Recording"));
    EXPECT_TRUE(sheet.errorLabel()->isHidden());

    QTest::keyClicks(sheet.field(), QStringLiteral("Alice"));
    // The typed text is in the model without the start button having been pressed.
    EXPECT_EQ(s.model->entryText(), QStringLiteral("Alice"));
    s.model->setEntryErrorMessage(QStringLiteral("Please Enter A Valid Name..."));
    EXPECT_FALSE(sheet.errorLabel()->isHidden());
    EXPECT_EQ(sheet.errorLabel()->text(), QStringLiteral("Please Enter A Valid Name..."));

    QTest::mouseClick(sheet.cancelButton(), Qt::LeftButton);
    EXPECT_FALSE(s.model->showEntrySheet());
    EXPECT_EQ(s.model->entryText(), QStringLiteral("Alice")) << "kept until the sheet opens again";
    EXPECT_EQ(s.model->entryErrorMessage(), QStringLiteral("Please Enter A Valid Name..."));
    // The fixture sets a delay of one second, so a requested take would be waiting on the clock
    // here.
    EXPECT_EQ(s.clock.sleeperCount(), 0) << "no take was requested";

    // Opening again clears the entry and the message, and the field follows.
    s.model->toggleRecording();
    // This is the same sheet object as before, closed but still following the model.
    EXPECT_EQ(sheet.field()->text(), QString());
    EXPECT_TRUE(sheet.errorLabel()->isHidden());
}
