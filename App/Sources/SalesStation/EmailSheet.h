#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

namespace quil {

class SalesStationModel;

// The sheet that asks for the customer's e-mail address before a purchase:
// one field, or two when the address must be confirmed, the model's error
// in red, and "Cancel", "Continue Without Email" and "Save Email". The fields
// are the model's texts; the model validates and closes the sheet. Main
// thread; the model outlives the sheet.
class EmailSheet : public QDialog {
    Q_OBJECT
public:
    EmailSheet(SalesStationModel &model, bool mustConfirm, QWidget *parent = nullptr);

private:
    void showError();

    SalesStationModel &m_model;
    QLabel *m_error;
};

} // namespace quil
