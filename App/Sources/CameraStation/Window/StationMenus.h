#pragma once

#include "CameraStation/StationSizeClass.h"

#include <QList>
#include <QString>

#include <functional>

class QAction;
class QMenu;
class QObject;

namespace quil {

// The Camera Station window's context menu (the same in every size class,
// hung on the live picture, the compact overlay or the mini bar) and the
// station's Window-menu command "Full". The items are a pure function of
// what the menu reads when it opens. Main thread for the menus.
class StationMenus {
public:
    enum class Item { toggleRecording, cancelTake, picturePosition, full, compact, mini, videoStatus, settings, divider };

    struct Entry {
        Item item = Item::divider;
        QString title;
        bool enabled = true;
        friend bool operator==(const Entry &, const Entry &) = default;
    };

    // What the menu reads each time it opens.
    struct State {
        bool isRecording = false;
        bool isSessionRunning = false;
        StationSizeClass sizeClass = StationSizeClass::full;
        bool miniStacked = false;
        bool miniPictureAtBottom = false;
        bool miniPictureOnRight = false;
        bool showStatusPanel = true; // "prefShowVideoStatusWindow"
    };

    static constexpr auto kFullCommandReason = "Window ▸ Full";
    static constexpr auto kMenuFullReason = "right-click ▸ Full";

    static QList<Entry> stationMenu(const State &state);

    // Replaces the menu's items with `entries`; choosing one calls `run` with its item.
    static void fill(QMenu *menu, const QList<Entry> &entries, std::function<void(Item)> run);

    // "Full" (Ctrl+Shift+C): grows a compact or mini Camera Station window to
    // full size; does nothing at full size or without the window.
    static QAction *makeFullCommand(QObject *parent);
};

} // namespace quil
