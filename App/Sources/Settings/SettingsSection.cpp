/*
 * Keeps the open state of a collapsible section in the settings store and draws the widgets from
 * it. A click on the arrow or the title row goes through toggle to setExpanded, which only writes
 * the stored flag; the store's changed signal then leads to showState, which sets the arrow, body
 * and trailing view. Sections with one storage key thus follow each other without holding pointers
 * to one another.
 */
#include "Settings/SettingsSection.h"

#include <QuilPlatform/UserDefaults.h>

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace quil {

SettingsSection::SettingsSection(UserDefaults &defaults, const QString &title, const QString &storageKey, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_title(title)
    , m_storageKey(storageKey.isEmpty() ? title : storageKey)
    , m_arrow(new QToolButton(this))
    , m_titleRow(new QWidget(this))
    , m_titleLayout(new QHBoxLayout(m_titleRow))
    , m_header(new QHBoxLayout)
    , m_body(new QWidget(this))
    , m_form(new QFormLayout(m_body))
{
    setObjectName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 4, 0, 4);
    column->setSpacing(4);

    m_arrow->setObjectName(QStringLiteral("disclosure"));
    m_arrow->setAutoRaise(true);
    m_arrow->setFocusPolicy(Qt::TabFocus);
    connect(m_arrow, &QToolButton::clicked, this, &SettingsSection::toggle);
    m_titleLayout->setContentsMargins(0, 0, 0, 0);
    m_titleLayout->setSpacing(4);
    auto *label = new QLabel(title, m_titleRow);
    label->setObjectName(QStringLiteral("sectionTitle"));
    QFont bold = label->font();
    bold.setBold(true);
    label->setFont(bold);
    m_titleLayout->addWidget(label);
    m_titleLayout->addStretch();
    m_titleRow->setCursor(Qt::PointingHandCursor);
    m_titleRow->installEventFilter(this);
    // The label is a widget of its own on top of the row, so it needs the filter as well.
    label->installEventFilter(this);

    m_header->setSpacing(4);
    m_header->addWidget(m_arrow);
    m_header->addWidget(m_titleRow, 1);
    column->addLayout(m_header);

    m_form->setContentsMargins(22, 0, 0, 0);
    m_form->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    column->addWidget(m_body);

    // The signal tells of later changes only, so the stored state is drawn once here.
    showState();
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == expandedKey(m_storageKey))
            showState();
    });
}

QString SettingsSection::expandedKey(const QString &storageKey)
{
    return QStringLiteral("settingsSectionExpanded.") + storageKey;
}

bool SettingsSection::isExpanded() const
{
    return m_defaults.boolValue(expandedKey(m_storageKey), true);
}

void SettingsSection::setExpanded(bool expanded)
{
    m_defaults.set(expandedKey(m_storageKey), expanded);
}

void SettingsSection::setAccessory(QWidget *accessory)
{
    accessory->setParent(m_titleRow);
    // The title sits at index 0 with the stretch behind it, so index 1 keeps the accessory next to
    // the title; a second accessory would land before the first.
    m_titleLayout->insertWidget(1, accessory);
}

void SettingsSection::setTrailing(QWidget *trailing)
{
    m_trailing = trailing;
    trailing->setParent(this);
    m_header->addWidget(trailing);
    // Applies the current state at once, so a view added to a closed section starts hidden.
    showState();
}

bool SettingsSection::eventFilter(QObject *watched, QEvent *event)
{
    // Acts when the left button is released; returning true ends the event here, so one click
    // flips the state once.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        toggle();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void SettingsSection::showState()
{
    const bool open = isExpanded();
    m_arrow->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
    m_arrow->setToolTip(open ? QStringLiteral("Close section") : QStringLiteral("Open section"));
    m_body->setVisible(open);
    if (m_trailing)
        m_trailing->setVisible(open);
}

} // namespace quil
