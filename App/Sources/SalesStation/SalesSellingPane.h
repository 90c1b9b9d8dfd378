#pragma once

#include <QuilPlatform/Clock.h>
#include <QuilVideoCore/BrowseClip.h>

#include <QHash>
#include <QPixmap>
#include <QWidget>

#include <chrono>
#include <optional>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;

namespace quil {

class ElidedTextLabel;
class EncoderCheck;
class SalesStationModel;

// The selling tab of the Sales Station's normal layout: a header with the
// customer's movie and "Find Customer", the player (or a placeholder), a strip
// of the customer's clips when there are two or more, and the action bar with
// the status line, "Next Customer", "Skip" and "Purchase". Ctrl+1 finds a
// customer; Space is "Next Customer" unless it belongs to a code the scanner
// is typing. Holds no state of the model's. Main thread; the model, the check
// and the clock outlive it.
class SalesSellingPane : public QWidget {
    Q_OBJECT
public:
    // Which buttons and rows the model's state allows.
    struct Controls {
        bool nextEnabled = true;
        bool skipEnabled = false;
        bool purchaseEnabled = false;
        bool stripShown = false;
        bool revealShown = false;
        friend bool operator==(const Controls &, const Controls &) = default;
    };
    static Controls controlsFor(bool hasSelection, bool processing, qsizetype clipCount, bool delivered);

    // "Sales Station", or "Selling: " and the selected movie's file name.
    static QString headerText(const std::optional<BrowseClip> &selected);
    static QString displayName(const BrowseClip &clip);

    enum class SpaceKey { NextCustomer, PartOfCode };
    // A Space typed while the scanner's code is still coming in (a partial code
    // whose last key is within the inter-key time) belongs to that code.
    static SpaceKey spaceKey(const QString &partialCode, std::optional<Clock::SteadyTime> lastKeyAt,
                             Clock::SteadyTime now, std::chrono::duration<double> interKeyTimeout);

    SalesSellingPane(SalesStationModel &model, EncoderCheck &check, Clock &clock, QWidget *parent = nullptr);

    // The Space key's action; public for the window-level key path and tests.
    void handleSpace();
    // How many tile pictures are held; for tests.
    qsizetype heldThumbnailCount() const { return m_thumbnails.size(); }

protected:
    void changeEvent(QEvent *event) override;

private:
    // Our own cart symbols, in the palette's text colours.
    void updateSymbols();
    void findCustomer();
    void updateControls();
    void updateHeader();
    void updatePlayerArea();
    void rebuildStrip();
    void updateTileTints();
    QPixmap thumbnail(const BrowseClip &clip);

    SalesStationModel &m_model;
    Clock &m_clock;
    QLabel *m_cartSymbol;
    ElidedTextLabel *m_header;
    QStackedWidget *m_playerArea;
    QScrollArea *m_strip;
    QHBoxLayout *m_tiles;
    ElidedTextLabel *m_status;
    QPushButton *m_reveal;
    QPushButton *m_next;
    QPushButton *m_skip;
    QPushButton *m_purchase;
    // Decoded tile pictures by thumbnail path (a null pixmap: not readable),
    // of the current customer's clips only.
    QHash<QString, QPixmap> m_thumbnails;
};

} // namespace quil
