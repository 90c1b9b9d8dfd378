#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace quil {

class CameraStationModel;

// The form in which the operator types a child's name or ID before a take. It
// only edits and submits the model's entry fields: the model checks the text,
// sets the message shown under the field and starts the take. Shown as a
// sheet on the station window or in the floating prompt panel. Main thread;
// the model outlives the form.
class CustomerEntrySheet : public QWidget {
    Q_OBJECT
public:
    explicit CustomerEntrySheet(CameraStationModel &model, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }
    QLabel *errorLabel() const { return m_error; }
    QPushButton *startButton() const { return m_start; }
    QPushButton *cancelButton() const { return m_cancel; }

private:
    void showModel();

    CameraStationModel &m_model;
    QLineEdit *m_field;
    QLabel *m_error;
    QPushButton *m_cancel;
    QPushButton *m_start;
};

} // namespace quil
