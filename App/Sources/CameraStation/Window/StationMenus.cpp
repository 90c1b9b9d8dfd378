/*
 * Describes the station's menu as plain entries computed from a state, and turns such entries into
 * menu actions separately. stationMenu makes the choices without touching a widget; fill builds
 * the actions and hands the chosen item to one callback, so the meaning of each item stays with
 * the caller. The Full command is an action of its own, with a shortcut, and calls CompactStation
 * directly.
 */
#include "CameraStation/Window/StationMenus.h"

#include "CameraStation/CompactStation.h"

#include <QAction>
#include <QMenu>

namespace quil {

QList<StationMenus::Entry> StationMenus::stationMenu(const State &state)
{
    QList<Entry> entries;
    const Entry divider{Item::divider, {}, true};
    // Start needs a running session; Stop is always offered while recording.
    entries.append({Item::toggleRecording,
                    state.isRecording ? QStringLiteral("Stop Recording") : QStringLiteral("Start Recording"),
                    state.isRecording || state.isSessionRunning});
    if (state.isRecording)
        entries.append({Item::cancelTake, QStringLiteral("Cancel Take"), true});
    entries.append(divider);
    // The title names where the picture would move, not where it is: stacked with the picture at
    // the bottom gives "Picture on Top".
    if (state.sizeClass == StationSizeClass::mini) {
        QString title;
        if (state.miniStacked)
            title = state.miniPictureAtBottom ? QStringLiteral("Picture on Top") : QStringLiteral("Picture on Bottom");
        else
            title = state.miniPictureOnRight ? QStringLiteral("Picture on Left") : QStringLiteral("Picture on Right");
        entries.append({Item::picturePosition, title, true});
        entries.append(divider);
    }
    // Only the other sizes are offered: mini lists Full and Compact, compact lists Full and Mini,
    // and full lists neither.
    if (state.sizeClass != StationSizeClass::full) {
        entries.append({Item::full, QStringLiteral("Full"), true});
        if (state.sizeClass == StationSizeClass::mini)
            entries.append({Item::compact, QStringLiteral("Compact"), true});
        if (state.sizeClass == StationSizeClass::compact)
            entries.append({Item::mini, QStringLiteral("Mini"), true});
    }
    entries.append({Item::videoStatus,
                    state.showStatusPanel ? QStringLiteral("Hide Video Status") : QStringLiteral("Show Video Status"), true});
    entries.append(divider);
    entries.append({Item::settings, QStringLiteral("Settings…"), true});
    return entries;
}

void StationMenus::fill(QMenu *menu, const QList<Entry> &entries, std::function<void(Item)> run)
{
    // Removes the actions of an earlier fill, so the same menu can be filled again without
    // doubling its entries.
    menu->clear();
    for (const Entry &entry : entries) {
        if (entry.item == Item::divider) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(entry.title);
        action->setEnabled(entry.enabled);
        // The item and the callback are copied into the lambda, because `entry` refers into a list
        // that may be gone when the operator picks something.
        QObject::connect(action, &QAction::triggered, menu, [run, item = entry.item] { run(item); });
    }
}

QAction *StationMenus::makeFullCommand(QObject *parent)
{
    auto *full = new QAction(QStringLiteral("Full"), parent);
    full->setObjectName(QStringLiteral("fullCommand"));
    full->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_C));
    // The shortcut works whichever of the application's windows is active.
    full->setShortcutContext(Qt::ApplicationShortcut);
    // The parent is also the connection's context, so it must not be null.
    QObject::connect(full, &QAction::triggered, parent, [] { CompactStation::growToFull(QString::fromUtf8(kFullCommandReason)); });
    return full;
}

} // namespace quil
