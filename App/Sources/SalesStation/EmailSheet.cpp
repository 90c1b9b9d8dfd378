/*
 * Builds the dialog once in the constructor; after that it only passes values between widgets and
 * model. Typed text goes straight to the model, and the model's change signals bring back the
 * texts and the error. The buttons only call the model and never close the dialog themselves, so
 * its life is decided by whoever reacts to the model. Whether the second field shows depends on a
 * setting, read at the start and again on each change of it.
 */
#include "SalesStation/EmailSheet.h"

#include "SalesStation/SalesStationModel.h"
#include "Common/SalesStationSettings.h"

#include <QuilPlatform/SettingsBinding.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

namespace {

// Two-way: typing writes the model, a change from the model shows in the field.
QLineEdit *boundField(SalesStationModel &model, QString (SalesStationModel::*read)() const,
                      void (SalesStationModel::*write)(const QString &), void (SalesStationModel::*changed)(),
                      QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setMinimumWidth(320);
    field->setText((model.*read)());
    // textEdited comes only from the user's typing, not from setText(), so the update from the
    // model below cannot be written back and start a loop.
    QObject::connect(field, &QLineEdit::textEdited, &model, [&model, write](const QString &text) { (model.*write)(text); });
    QObject::connect(&model, changed, field, [&model, field, read] {
        // While the user types, the model's signal can come back with the text already in the
        // field. Setting it again would move the cursor to the end in the middle of an edit.
        if (field->text() != (model.*read)())
            field->setText((model.*read)());
    });
    return field;
}

} // namespace

EmailSheet::EmailSheet(SalesStationModel &model, UserDefaults &defaults, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_defaults(defaults)
    , m_error(new QLabel(this))
{
    setObjectName(QStringLiteral("emailSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Customer Email"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(14);

    auto *title = new QLabel(QStringLiteral("Customer Email"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignHCenter);

    QLineEdit *email = boundField(m_model, &SalesStationModel::emailText, &SalesStationModel::setEmailText,
                                  &SalesStationModel::emailTextChanged, this);
    email->setObjectName(QStringLiteral("emailField"));
    email->setPlaceholderText(QStringLiteral("name@example.com"));
    layout->addWidget(email);
    // Kept in a member because showConfirmation() uses it; it has to exist before the first call
    // below.
    m_confirm = boundField(m_model, &SalesStationModel::emailConfirmText, &SalesStationModel::setEmailConfirmText,
                           &SalesStationModel::emailConfirmTextChanged, this);
    m_confirm->setObjectName(QStringLiteral("emailConfirmField"));
    m_confirm->setPlaceholderText(QStringLiteral("Confirm email"));
    layout->addWidget(m_confirm);
    // Save checks the setting as it is then: a field it asks for is always there to fill.
    showConfirmation();
    SettingsBinding::onChange(this, m_defaults, SalesStationSettings::mustConfirmEmail.key(),
                              [this] { showConfirmation(); });

    m_error->setObjectName(QStringLiteral("emailError"));
    // Plain text, so that characters such as "<" in a message are shown and not read as markup.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setStyleSheet(QStringLiteral("color: red;"));
    layout->addWidget(m_error);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("emailCancelButton"));
    // Push buttons in a dialog are auto-default and would take the Return key while focused. With
    // this off here and on the next button, Return in a field presses Save.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto *without = new QPushButton(QStringLiteral("Continue Without Email"), this);
    without->setObjectName(QStringLiteral("continueWithoutEmailButton"));
    without->setAutoDefault(false);
    buttons->addWidget(without);
    auto *save = new QPushButton(QStringLiteral("Save Email"), this);
    save->setObjectName(QStringLiteral("saveEmailButton"));
    save->setDefault(true);
    buttons->addWidget(save);
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, this, [this] { m_model.setShowEmailSheet(false); });
    connect(without, &QPushButton::clicked, this, [this] {
        // The model may take this sheet down inside the first call: keep what the second needs.
        SalesStationModel &model = m_model;
        model.setShowEmailSheet(false);
        model.beginPurchase({});
    });
    connect(save, &QPushButton::clicked, this, [this] { m_model.finishEmailEntry(true); });
    connect(&m_model, &SalesStationModel::emailErrorMessageChanged, this, &EmailSheet::showError);
    // An error set before the connection was made sends no signal, so the present state is read
    // once here.
    showError();
}

// Only the visibility changes. The field and its binding to the model stay, so hiding it does not
// clear what was typed.
void EmailSheet::showConfirmation()
{
    m_confirm->setVisible(SalesStationSettings::mustConfirmEmail.read(m_defaults));
}

// No message hides the label, which then takes no room in the layout; the test is whether there is
// a value, not whether its text is empty.
void EmailSheet::showError()
{
    const auto message = m_model.emailErrorMessage();
    m_error->setText(message.value_or(QString()));
    m_error->setVisible(message.has_value());
}

} // namespace quil
