#pragma once

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QAbstractButton;

namespace quil {

class CameraStationModel;
class CompactCloseButton;
class LiveElapsedText;
class RecordControls;

// What the compact Camera Station window shows over its live picture: the
// status pill (a dot, and the elapsed time while recording or else the ready
// text) between the close and full-size buttons, a caption line when there is
// one, and the record controls at the bottom. It takes every click over its
// rectangle. The recording flags come from the model's capture engine; the
// ready text and the caption are the root window's, which sets them.
// A view owned by its parent; main thread; the model outlives it.
class CompactOverlay : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> close; // the close button
        std::function<void()> full;  // the full-size button
    };

    static constexpr int kPadding = 6;
    static constexpr int kSpacing = 4;
    static constexpr int kCornerButtonSize = 22;
    // Keeps the pill clear of the corner buttons.
    static constexpr int kPillClearance = 30;

    CompactOverlay(CameraStationModel &model, Actions actions, QWidget *parent = nullptr);

    void setReadyText(const QString &text);
    QString readyText() const { return m_readyText; }
    // No caption line without a text.
    void setCaption(const std::optional<QString> &caption);
    std::optional<QString> caption() const { return m_caption; }

    enum class Dot { recording, running, idle };
    static Dot dotFor(bool isRecording, bool isSessionRunning);
    static QColor dotColor(Dot dot);
    Dot dot() const { return m_dot; }
    // The full-size button's help, with the keys of Window ▸ Full.
    static QString fullButtonHelp();

    QWidget *statusPill() const { return m_pill; }
    LiveElapsedText *elapsedText() const { return m_elapsed; }
    QWidget *readyLabel() const { return m_readyLabel; }
    QWidget *captionLine() const { return m_captionLine; }
    CompactCloseButton *closeButton() const { return m_close; }
    QAbstractButton *fullButton() const { return m_full; }
    RecordControls *recordControls() const { return m_controls; }

protected:
    void mousePressEvent(QMouseEvent *event) override;

private:
    void refresh();

    CameraStationModel &m_model;
    QString m_readyText;
    std::optional<QString> m_caption;
    Dot m_dot = Dot::idle;
    QWidget *m_pill;
    QWidget *m_dotView;
    LiveElapsedText *m_elapsed;
    QWidget *m_readyLabel;
    QWidget *m_captionLine;
    QWidget *m_captionText;
    CompactCloseButton *m_close;
    QAbstractButton *m_full;
    RecordControls *m_controls;
};

} // namespace quil
