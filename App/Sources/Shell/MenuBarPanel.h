#pragma once

#include <QColor>
#include <QWidget>

#include <optional>

class QHBoxLayout;
class QLabel;
class QVBoxLayout;

namespace quil {

// The frame of a panel that drops down from the tray icon: a header with the
// title and a short status at its right, the content between two dividers,
// a row of action buttons and an optional footnote at the bottom. The owner
// fills the content and the action row. Owned by its parent; main thread.
class MenuBarPanel : public QWidget {
    Q_OBJECT
public:
    MenuBarPanel(const QString &title, int width, QWidget *parent = nullptr);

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

    QLabel *subtitleLabel() const { return m_subtitle; }
    QLabel *footnoteLabel() const { return m_footnote; }

    // The secondary and tertiary text colours of the panel's palette.
    static QColor secondaryColor(const QPalette &palette);
    static QColor tertiaryColor(const QPalette &palette);

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideNotes();

    QLabel *m_title;
    QLabel *m_titleNote;
    QLabel *m_subtitle;
    QLabel *m_footnote;
    QVBoxLayout *m_contentSlot;
    QHBoxLayout *m_actions;
    QString m_titleNoteText;
    QString m_footnoteText;
};

} // namespace quil
