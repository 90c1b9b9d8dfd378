/*
 * Builds a small entry form over the station model and keeps no entry state of its own. Typing
 * writes the text to the model, and Return or the start button submits it. The model's text and
 * error signals both lead to showModel, which copies the model's state back into the widgets.
 */
#include "CameraStation/Window/CustomerEntrySheet.h"

#include "CameraStation/CameraStationModel.h"
#include "Common/ScaledLabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

CustomerEntrySheet::CustomerEntrySheet(CameraStationModel &model, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_field(new QLineEdit(this))
    , m_error(new QLabel(this))
    , m_cancel(new QPushButton(QStringLiteral("Cancel"), this))
    , m_start(new QPushButton(QStringLiteral("Start Recording"), this))
{
    setObjectName(QStringLiteral("customerEntrySheet"));
    QLabel *title = makeScaledLabel(QStringLiteral("Please Enter Child's Name/ID"), this, 1.4, true);
    title->setObjectName(QStringLiteral("customerEntryTitle"));

    m_field->setObjectName(QStringLiteral("customerEntryField"));
    m_field->setAccessibleName(QStringLiteral("Child's Name/ID"));
    m_field->setPlaceholderText(QStringLiteral("< Please Enter Child's Name >"));
    QFont fieldFont = m_field->font();
    fieldFont.setPointSizeF(fieldFont.pointSizeF() * 1.6);
    m_field->setFont(fieldFont);
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setMinimumWidth(320);

    m_error->setObjectName(QStringLiteral("customerEntryError"));
    // Plain text keeps a message that contains markup characters from being rendered as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setAlignment(Qt::AlignCenter);
    m_error->setStyleSheet(QStringLiteral("color: red;"));

    m_cancel->setObjectName(QStringLiteral("customerEntryCancel"));
    // Return is already handled by the field's returnPressed. An auto-default button could be
    // pressed by the same key when the form sits in a dialog.
    m_cancel->setAutoDefault(false);
    m_start->setObjectName(QStringLiteral("customerEntryStartRecording"));
    m_start->setAutoDefault(false);
    // The accent-filled look of the confirming button.
    m_start->setStyleSheet(QStringLiteral("QPushButton { background-color: palette(highlight);"
                                          " color: palette(highlighted-text); border-radius: 5px; padding: 4px 12px; }"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_cancel);
    buttons->addStretch();
    buttons->addWidget(m_start);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(title);
    layout->addWidget(m_field);
    layout->addWidget(m_error);
    layout->addSpacing(8);
    layout->addLayout(buttons);

    // The field is bound to the model's entry text both ways.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString &text) { m_model.setEntryText(text); });
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_model.submitEntry(); });
    connect(m_start, &QPushButton::clicked, this, [this] { m_model.submitEntry(); });
    // Cancelling only tells the model to hide the sheet; the typed text is not cleared here.
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.setShowEntrySheet(false); });
    connect(&model, &CameraStationModel::entryTextChanged, this, &CustomerEntrySheet::showModel);
    connect(&model, &CameraStationModel::entryErrorMessageChanged, this, &CustomerEntrySheet::showModel);
    // The signals report changes only, so text or an error already in the model is fetched once
    // here.
    showModel();
    m_field->setFocus();
}

// Copies the model's text and error into the form. Setting the text from here does not emit
// textEdited, so the two-way binding cannot loop.
void CustomerEntrySheet::showModel()
{
    // Setting equal text would still move the cursor to the end, which would disturb an operator
    // typing in the middle of a name.
    if (m_field->text() != m_model.entryText())
        m_field->setText(m_model.entryText());
    const std::optional<QString> message = m_model.entryErrorMessage();
    m_error->setText(message.value_or(QString()));
    // Without a message the label is hidden and takes no room in the layout.
    m_error->setVisible(message.has_value());
}

} // namespace quil
