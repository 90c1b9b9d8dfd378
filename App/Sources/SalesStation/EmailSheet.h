#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace quil {

class SalesStationModel;
class UserDefaults;

// The sheet that asks for the customer's e-mail address before a purchase:
// one field, or two while "prefMustConfirmEmail" asks for confirmation (it
// follows the setting as the model reads it at Save, also when it changes
// while the sheet is open), the model's error in red, and "Cancel",
// "Continue Without Email" and "Save Email". The fields are the model's texts;
// the model validates and closes the sheet. Main thread; the model and the
// settings outlive the sheet.
class EmailSheet : public QDialog {
    Q_OBJECT
public:
    EmailSheet(SalesStationModel &model, UserDefaults &defaults, QWidget *parent = nullptr);

private:
    void showError();
    void showConfirmation();

    SalesStationModel &m_model;
    UserDefaults &m_defaults;
    QLineEdit *m_confirm = nullptr;
    QLabel *m_error;
};

} // namespace quil
