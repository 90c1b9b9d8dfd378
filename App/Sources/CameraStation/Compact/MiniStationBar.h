#pragma once

#include "CameraStation/Compact/MiniStationBarGeometry.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;
class QStackedLayout;

namespace quil {

class CameraStationModel;
class LiveAudioLevelMeter;
class LiveElapsedText;

// The controls part of the mini station strip: the microphone level, the
// elapsed time of the running take (or the ready line) and one Start/Stop
// button that also answers the space bar. The picture's end of the bar stays
// free for the window to draw the picture; a double-click there asks to move
// it to the other end. Holds no state of its own: it follows the model and
// its capture controller, and the arrangement the root window gives it.
// A view; main thread.
class MiniStationBar : public QWidget {
    Q_OBJECT
public:
    struct Arrangement {
        qreal thumbnailWidth = 0;
        qreal thumbnailHeight = 0;
        QString readyText;
        bool pictureOnRight = false;
        bool pictureAtBottom = false;
        bool stacked = false;
        bool crossing = false; // the picture is moving: the controls dim and blur
        bool operator==(const Arrangement &) const = default;
    };

    MiniStationBar(CameraStationModel *model, Arrangement arrangement, std::function<void()> onSwap,
                   QWidget *parent = nullptr);

    void setArrangement(const Arrangement &arrangement);
    const Arrangement &arrangement() const { return m_arrangement; }
    MiniStationBarGeometry geometryFor(QSizeF size) const;

    QPushButton *button() const { return m_button; }
    QWidget *pictureArea() const { return m_pictureArea; }
    QWidget *otherEnd() const { return m_otherEnd; }
    QWidget *controls() const { return m_column; }
    // How much the controls show: 0.35 while the picture crosses, else 1.
    qreal controlsOpacity() const { return m_arrangement.crossing ? 0.35 : 1.0; }
    // 0.45 while the button is disabled, else 1.
    qreal buttonOpacity() const { return m_buttonOpacity; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void layOut();
    void refresh();

    QPointer<CameraStationModel> m_model;
    Arrangement m_arrangement;
    std::function<void()> m_onSwap;
    QWidget *m_pictureArea;
    QWidget *m_otherEnd;
    QWidget *m_column;
    LiveAudioLevelMeter *m_meter;
    QStackedLayout *m_status;
    LiveElapsedText *m_elapsed;
    QLabel *m_ready;
    QWidget *m_readyStrip;
    QPushButton *m_button;
    qreal m_buttonOpacity = 1;
};

} // namespace quil
