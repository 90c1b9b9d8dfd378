/*
 * A pill-shaped button that shows the current choice and opens a menu to change it. An empty
 * selection stands for the "all" entry, which comes first in the menu, so an option should not be
 * an empty string itself. Picking an entry runs setSelection, which updates text and check marks
 * before it emits selectionChanged; new options rebuild the whole menu.
 */
#include "QuilRQ7UploadUIKit/RQ7PillMenu.h"

#include "QuilRQ7UploadUIKit/RQ7RowPainter.h"
#include "QuilRQ7UploadUIKit/RQ7Tint.h"

#include <QActionGroup>
#include <QMenu>

namespace quil {

RQ7PillMenu::RQ7PillMenu(QString allTitle, QStringList options, QString selection, QWidget *parent)
    : QToolButton(parent)
    , m_allTitle(std::move(allTitle))
    , m_options(std::move(options))
    , m_selection(std::move(selection))
{
    setObjectName(QStringLiteral("pillMenu"));
    setPopupMode(QToolButton::InstantPopup);
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setLayoutDirection(Qt::RightToLeft); // the chevron after the text
    setFont(RQ7RowPainter::captionFont(font()));
    setIcon(QIcon(tintedSymbol(QStringLiteral("chevron.down"), 10, tintColour(RQ7Tint::Secondary, palette()),
                               devicePixelRatioF())));
    setIconSize(QSize(10, 10));
    // A capsule in the secondary colour at 12 %, without the menu indicator.
    setStyleSheet(QStringLiteral("QToolButton { border: none; border-radius: 9px; padding: 3px 8px;"
                                 " background: rgba(128, 128, 128, 31); }"
                                 " QToolButton::menu-indicator { image: none; width: 0; }"));
    setMenu(new QMenu(this));
    rebuildMenu();
}

QString RQ7PillMenu::shownText(const QString &selection, const QString &allTitle)
{
    return selection.isEmpty() ? allTitle : selection;
}

void RQ7PillMenu::setSelection(const QString &selection)
{
    // Picking the entry already chosen ends here, so listeners hear of real changes only.
    if (m_selection == selection)
        return;
    m_selection = selection;
    // The menu may be running an action's trigger: mark, never rebuild, here.
    setText(shownText(m_selection, m_allTitle));
    for (QAction *action : m_group->actions())
        action->setChecked(action->data().toString() == m_selection);
    Q_EMIT selectionChanged(m_selection);
}

// The selection is left as it is. If the new options lack it, the button still shows its text, no
// entry is checked and no signal goes out.
void RQ7PillMenu::setOptions(const QStringList &options)
{
    if (m_options == options)
        return;
    m_options = options;
    rebuildMenu();
}

// Clearing the menu deletes its actions, so this must not run while one of them is being
// triggered. That includes a listener to selectionChanged calling setOptions, as the signal is
// emitted from inside the trigger.
void RQ7PillMenu::rebuildMenu()
{
    setText(shownText(m_selection, m_allTitle));
    QMenu *list = menu();
    list->clear();
    // The group belongs to the button and not to the menu, so clear leaves it behind and it is
    // deleted here. The first call needs m_group to start out null.
    delete m_group;
    m_group = new QActionGroup(this);
    m_group->setExclusive(true);
    const auto add = [this, list](const QString &title, const QString &value) {
        QAction *action = list->addAction(title);
        action->setCheckable(true);
        action->setData(value);
        action->setChecked(value == m_selection);
        action->setActionGroup(m_group);
        connect(action, &QAction::triggered, this, [this, value] { setSelection(value); });
    };
    add(m_allTitle, QString());
    for (const QString &option : std::as_const(m_options))
        add(option, option);
}

} // namespace quil
