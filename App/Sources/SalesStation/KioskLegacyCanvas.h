#pragma once

#include <QPointF>
#include <QPointer>
#include <QRectF>
#include <QWidget>

#include <optional>

class QLabel;
class QPropertyAnimation;

namespace quil {

// The kiosk screen's stage: a 1920 by 1080 design grid stretched over
// whatever size it gets, with a slot for each element (background, movie
// picture, movie name, notice, the three buttons, footer), stacked in that
// order. The slots take ownership of the widgets put in them. Main thread.
class KioskLegacyCanvas : public QWidget {
    Q_OBJECT

public:
    static constexpr double kDesignWidth = 1920;
    static constexpr double kDesignHeight = 1080;
    static inline const QString kNoCustomerText = QStringLiteral("<No Customer Selected>");

    // Where everything goes in a canvas of a given size: rectangles scale
    // with the width and height apart, fonts and paddings with the smaller
    // of the two scales.
    struct Frames {
        QRectF player;
        QRectF movieLabel;
        QPointF noticeCentre;
        QRectF movieButton;
        QRectF stopButton;
        QRectF findButton;
        QPointF footerCentre;
        double scale = 1;
        double labelFontSize = 13;
        double noticeFontSize = 44;
        double noticePaddingX = 36;
        double noticePaddingY = 24;
        double noticeCornerRadius = 18;
        bool operator==(const Frames &) const = default;
    };
    static Frames frames(const QSizeF &size);

    explicit KioskLegacyCanvas(QWidget *parent = nullptr);

    void setBackground(QWidget *background);
    void setPlayer(QWidget *player); // null: none
    void setMovieLabel(const std::optional<QString> &label);
    void setNotice(const std::optional<QString> &notice);
    void setMovieButton(QWidget *button);
    void setStopButton(QWidget *button);
    void setFindButton(QWidget *button);
    void setFooter(QWidget *footer);

    QWidget *background() const { return m_background; }
    QWidget *player() const { return m_player; }
    QWidget *movieButton() const { return m_movieButton; }
    QWidget *stopButton() const { return m_stopButton; }
    QWidget *findButton() const { return m_findButton; }
    QWidget *footer() const { return m_footer; }
    QLabel *movieLabel() const { return m_label; }
    QLabel *notice() const { return m_notice; }

    // How many times the slots have been placed. Each real change (a size, a
    // slot, a text, the footer's size) places them once; nothing else does,
    // so an idle kiosk costs nothing.
    int layoutPasses() const { return m_layoutPasses; }

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool event(QEvent *event) override;

private:
    void replace(QPointer<QWidget> &slot, QWidget *widget);
    void relayout();
    void fadeNotice();

    QPointer<QWidget> m_background;
    QPointer<QWidget> m_player;
    QPointer<QWidget> m_movieButton;
    QPointer<QWidget> m_stopButton;
    QPointer<QWidget> m_findButton;
    QPointer<QWidget> m_footer;
    QLabel *m_label;
    QLabel *m_notice;
    // One fade for the notice, so a new notice stops the fading out of the one before.
    QPropertyAnimation *m_fade;
    std::optional<QString> m_labelText;
    std::optional<QString> m_noticeText;
    // The last notice given: still shown while it fades out.
    QString m_noticeShown;
    QSize m_footerSize;
    int m_layoutPasses = 0;
};

} // namespace quil
