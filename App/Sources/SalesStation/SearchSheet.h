#pragma once

#include <QDialog>

#include <functional>

class QLineEdit;

namespace quil {

class ElidedTextLabel;
class SalesStationModel;

// The sheet that asks for a customer code: a field bound to the model's
// search text, the model's status under it, "Cancel" and "Search". Return in
// the field and "Search" each start one search; the model decides whether
// the sheet closes. The field has the focus when the sheet opens, so a
// scanner can type at once. Main thread; the model outlives the sheet.
class SearchSheet : public QDialog {
    Q_OBJECT
public:
    SearchSheet(SalesStationModel &model, std::function<void()> startSearch, QWidget *parent = nullptr);

    QLineEdit *field() const { return m_field; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showStatus();

    SalesStationModel &m_model;
    QLineEdit *m_field;
    ElidedTextLabel *m_status;
};

} // namespace quil
