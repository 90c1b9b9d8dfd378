#pragma once

#include <QColor>
#include <QMargins>
#include <QPointF>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;
class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quil {

class TearLine;

// The frame of a panel that drops down from the tray icon: a header with the
// title and a short status at its right, the content between two dividers,
// a row of action buttons and an optional footnote at the bottom. The owner
// fills the content and the action row. Optionally a small button sits in the
// top-right corner, and the header can be pressed and dragged to pull the
// panel off: while it is held the panel sinks a little and a dashed tear line
// shows along its top. Owned by its parent; main thread.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    // The control size of the action row.
    enum class ActionSize { regular, small, mini };

    struct HeaderButton {
        QString systemImage;
        QString help;
        std::function<void()> action;
    };
    // What a pull on the header does; the host reads the pointer itself.
    struct HeaderDrag {
        std::function<void()> changed; // every move once past the threshold
        std::function<void()> ended;   // the end of such a drag
    };
    // How far a host shifts the header, in points.
    struct HeaderInset {
        int leading = 0;
        int top = 0;
        friend bool operator==(const HeaderInset &, const HeaderInset &) = default;
    };

    static constexpr int kMargin = 14;
    static constexpr int kSpacing = 10;
    static constexpr int kFootnoteTopMargin = -4;
    static constexpr qreal kDragThreshold = 3;
    static constexpr int kSink = 4;
    static constexpr int kHeaderButtonTrailing = 12;
    static constexpr int kHeaderButtonRoom = 24;
    static constexpr int kPressMs = 150;
    static constexpr int kReleaseMs = 300;

    MenuBarPanel(const QString &title, int width, QWidget *parent = nullptr);
    ~MenuBarPanel() override;

    // None: no subtitle. The tint none draws it in the secondary colour.
    void setSubtitle(const std::optional<QString> &subtitle, const std::optional<QColor> &tint = std::nullopt);
    void setSubtitleHelp(const QString &help);
    // A small note after the title, cut at its end when too long.
    void setTitleNote(const std::optional<QString> &note);
    // A small centred line at the bottom, cut in the middle when too long.
    void setFootnote(const std::optional<QString> &footnote);
    // The panel takes `content` over.
    void setContent(QWidget *content);
    // Buttons and spacing of the action row, leading to trailing.
    QHBoxLayout *actionRow() const { return m_actions; }
    ActionSize actionSize() const { return m_actionSize; }
    void setActionSize(ActionSize size);
    void setHeaderButton(std::optional<HeaderButton> button);
    void setHeaderDrag(std::optional<HeaderDrag> drag);
    HeaderInset headerInset() const { return m_headerInset; }
    void setHeaderInset(HeaderInset inset);

    QLabel *titleLabel() const { return m_title; }
    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *footnoteLabel() const { return m_footnote; }
    QWidget *header() const { return m_header; }
    QWidget *actionBox() const { return m_actionBox; }
    // Null while there is no header button.
    QAbstractButton *headerButton() const { return m_headerButton; }
    TearLine *tearLine() const { return m_tearLine; }
    // The header is held (only with a header drag).
    bool isPressed() const { return m_pressed; }
    // The pointer has moved at least the threshold while pressed.
    bool isDragging() const { return m_dragging; }
    // How far the panel has sunk now, in points.
    qreal sink() const { return m_sink; }

    // The secondary and tertiary text colours of the panel's palette.
    static QColor secondaryColor(const QPalette &palette);
    static QColor tertiaryColor(const QPalette &palette);

    // A drag counts once it has moved the threshold, in any direction.
    static bool passesDragThreshold(QPointF translation);
    static QString headerToolTip(bool hasHeaderDrag);
    // The panel's margins before any sink.
    static QMargins panelMargins(HeaderInset inset);
    // The header button's top-right corner, from the panel's top-right corner.
    static QPoint headerButtonOffset(HeaderInset inset);
    // The panel's sink while pressed.
    static int pressedSink(bool reduceMotion) { return reduceMotion ? 0 : kSink; }
    static qreal fontScale(ActionSize size);

    // The header gesture's steps, as the header's mouse events drive them.
    void dragChanged(QPointF translation);
    void dragEnded();
    // The panel left the screen: a held header lets go without animation.
    void panelDisappeared();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void setPressed(bool pressed);
    void setSink(qreal sink);
    void setTearOpacity(qreal opacity);
    void placeOverlays();
    void applyMargins();
    void elideNotes();

    QVBoxLayout *m_layout;
    QWidget *m_header;
    QHBoxLayout *m_headerRow;
    QLabel *m_title;
    QLabel *m_titleNote;
    QLabel *m_subtitle;
    QLabel *m_footnote;
    QVBoxLayout *m_contentSlot;
    QWidget *m_actionBox;
    QHBoxLayout *m_actions;
    QAbstractButton *m_headerButton = nullptr;
    TearLine *m_tearLine;
    QString m_titleNoteText;
    QString m_footnoteText;
    ActionSize m_actionSize = ActionSize::regular;
    std::optional<HeaderButton> m_headerButtonSpec;
    std::optional<HeaderDrag> m_headerDrag;
    HeaderInset m_headerInset;
    bool m_pressed = false;
    bool m_dragging = false;
    bool m_cursorPushed = false;
    qreal m_sink = 0;
    QPointF m_dragStart;
    QVariantAnimation m_sinkAnimation;
    QVariantAnimation m_tearAnimation;
};

} // namespace quil
