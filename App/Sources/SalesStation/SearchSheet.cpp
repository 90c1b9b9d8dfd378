/*
 * Builds the customer search dialog and keeps it in step with the sales model. Typing goes from
 * the field to the model, and changes of the model's text or status come back through its signals,
 * so the dialog holds no search state of its own. Both ways to start a search call the function
 * given by the maker, and Cancel goes through the model.
 */
#include "SalesStation/SearchSheet.h"

#include "SalesStation/ElidedTextLabel.h"
#include "SalesStation/SalesStationModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace quil {

SearchSheet::SearchSheet(SalesStationModel &model, std::function<void()> startSearch, QWidget *parent)
    : QDialog(parent)
    , m_model(model)
    , m_field(new QLineEdit(this))
    , m_status(new ElidedTextLabel(3, this))
{
    setObjectName(QStringLiteral("searchSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("Find Customer"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);

    auto *title = new QLabel(QStringLiteral("Please Enter Child's Name:"), this);
    QFont titleFont = title->font();
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    titleFont.setBold(true);
    title->setFont(titleFont);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto *hint = new QLabel(QStringLiteral("Scan the barcode or type the customer ID."), this);
    hint->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(hint, 0, Qt::AlignHCenter);

    m_field->setObjectName(QStringLiteral("customerIDField"));
    m_field->setAccessibleName(QStringLiteral("Customer ID"));
    m_field->setPlaceholderText(QStringLiteral("< Please Enter Child's Name >"));
    m_field->setAlignment(Qt::AlignCenter);
    m_field->setMinimumWidth(320);
    QFont fieldFont = m_field->font();
    fieldFont.setPointSizeF(fieldFont.pointSizeF() * 1.5);
    m_field->setFont(fieldFont);
    // Set by hand because the signal connected below reports later changes only.
    m_field->setText(m_model.searchText());
    layout->addWidget(m_field);

    m_status->setObjectName(QStringLiteral("searchSheetStatus"));
    m_status->setForegroundRole(QPalette::PlaceholderText);
    // Centred as text, not as a widget: an aligned word-wrapping label is
    // laid out at its narrowest and its lines get cut.
    m_status->setAlignment(Qt::AlignHCenter);
    layout->addWidget(m_status);

    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 8, 0, 0);
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("searchCancelButton"));
    // Push buttons in a dialog are auto-default unless told otherwise, so Return in the field
    // would also press Cancel.
    cancel->setAutoDefault(false);
    buttons->addWidget(cancel);
    auto *search = new QPushButton(QStringLiteral("Search"), this);
    search->setObjectName(QStringLiteral("searchButton"));
    // Return belongs to the field (one search per press), not to a default button.
    search->setAutoDefault(false);
    buttons->addWidget(search);
    layout->addLayout(buttons);

    // textEdited reports the user's typing but not setText, so text copied from the model into the
    // field is not sent back to it.
    connect(m_field, &QLineEdit::textEdited, &m_model, &SalesStationModel::setSearchText);
    // The comparison matters while typing: the model's echo of an edit would otherwise call
    // setText, which moves the cursor to the end and drops the undo history.
    connect(&m_model, &SalesStationModel::searchTextChanged, this, [this] {
        if (m_field->text() != m_model.searchText())
            m_field->setText(m_model.searchText());
    });
    connect(&m_model, &SalesStationModel::statusTextChanged, this, &SearchSheet::showStatus);
    connect(m_field, &QLineEdit::returnPressed, this, [startSearch] { startSearch(); });
    connect(search, &QPushButton::clicked, this, [startSearch] { startSearch(); });
    // Cancel only lowers the model's flag; the dialog is not closed here.
    connect(cancel, &QPushButton::clicked, this, [this] { m_model.setShowSearchSheet(false); });
    showStatus();
}

void SearchSheet::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_field->setFocus(Qt::OtherFocusReason);
    // The window manager may hand the focus over a turn later.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(Qt::OtherFocusReason); });
}

// An empty status hides the label, so the layout keeps no gap for it between the field and the
// buttons.
void SearchSheet::showStatus()
{
    const QString text = m_model.statusText();
    m_status->setFullText(text);
    m_status->setVisible(!text.isEmpty());
}

} // namespace quil
