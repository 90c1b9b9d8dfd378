#pragma once

#include "CameraStation/StationSizeClass.h"

#include <QMargins>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <chrono>
#include <optional>

class QLabel;
class QPushButton;
class QStackedLayout;
class QVariantAnimation;

namespace quil {

class AudioLevelMeterView;
class CameraPreviewView;
class FogReveal;
class CameraStationModel;
class RecordingJobs;
class VersionFooterLink;

// The record view of the Camera Station window: the live picture, kept at the
// preview aspect ratio, and, in the full size class only, the controls panel
// under it (level meter, elapsed time or ready message, status lines, the
// Start/Stop and "Cancel - Dont Record" buttons, the space-bar hint and the
// version footer). Everything it shows comes from the model, its capture
// engine and the job manager. Main thread; model and job manager outlive it.
class FullStationLayout : public QWidget {
    Q_OBJECT
public:
    // The size-dependent look of the video area.
    struct VideoAreaLook {
        int cornerRadius;
        QMargins padding;
        int minimumHeight;
        bool controlsPanel;
        bool operator==(const VideoAreaLook &) const = default;
    };
    // The row of record buttons that fits a width: control size and label width.
    enum class ControlSize { large, regular, small };
    struct RecordRow {
        ControlSize controlSize;
        int labelWidth;
        bool operator==(const RecordRow &) const = default;
    };

    static constexpr int kPanelSpacing = 10;
    static constexpr int kReadoutHeight = 80;
    // The mini class's picture: a fixed size at an alignment inside the
    // video area's padding (leading and trailing follow the layout direction).
    struct MiniPicture {
        QSize size;
        Qt::Alignment alignment;
        bool operator==(const MiniPicture &) const = default;
    };

    static constexpr int kMeterMaximumWidth = 440;
    static constexpr int kRowSpacing = 20;
    static constexpr int kRowPadding = 20;

    FullStationLayout(CameraStationModel &model, RecordingJobs &jobs, QWidget *parent = nullptr);
    ~FullStationLayout() override;

    static VideoAreaLook videoAreaLook(StationSizeClass sizeClass);
    // The first of the large, regular and small rows whose buttons fit `width`.
    static RecordRow recordRowFor(int width);
    // The width a row needs: two labels with their bezels, the spacing and the padding.
    static int recordRowWidth(const RecordRow &row);
    // The first status line shows whenever the status differs from the ready message.
    static bool showsStatusLine(const QString &statusText, const QString &readyMessage)
    {
        return statusText != readyMessage;
    }

    StationSizeClass sizeClass() const { return m_sizeClass; }
    void setSizeClass(StationSizeClass sizeClass);
    double aspect() const { return m_aspect; }

    // Gives the live picture the fixed frame of `picture`, moving it there
    // over `animation` (at once for zero); none gives the video area back to
    // the picture's fitting.
    void setMiniPicture(const std::optional<MiniPicture> &picture,
                        std::chrono::milliseconds animation = std::chrono::milliseconds(0));
    std::optional<MiniPicture> miniPicture() const { return m_miniPicture; }
    // Where `picture` goes inside `contents`. Pure.
    static QRect miniPictureRect(const QRect &contents, const MiniPicture &picture, Qt::LayoutDirection direction);

    // Where other window pieces attach: the fog and the context menu go on the
    // live picture, the compact overlay and the mini frame on the video area.
    CameraPreviewView *livePicture() const { return m_livePicture; }
    // The fog over the live picture while the camera starts.
    FogReveal *fog() const { return m_fog; }
    QWidget *videoArea() const { return m_videoArea; }
    QWidget *controlsPanel() const { return m_panel; }
    QPushButton *startStopButton() const { return m_startStop; }
    QPushButton *cancelButton() const { return m_cancel; }
    RecordRow recordRow() const { return m_recordRow; }

Q_SIGNALS:
    // The room the picture has and the ratio it wants, for the window fitter:
    // when first shown, and whenever either changes.
    void videoSlotChanged(QSize slot, double aspect);
    // The live picture's frame in window coordinates, for the corner close button.
    void videoRectChanged(QRect rectInWindow);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void buildPanel();
    void applyLook();
    void applyRecordRow();
    void refreshReadout();
    void refreshStatusLines();
    void refreshAspect();
    void reportSlot();
    void reportRect();
    void placeMiniPicture(std::chrono::milliseconds animation);

    CameraStationModel &m_model;
    RecordingJobs &m_jobs;
    StationSizeClass m_sizeClass = StationSizeClass::full;
    double m_aspect;
    QSize m_reportedSlot;
    QRect m_reportedRect;
    std::optional<MiniPicture> m_miniPicture;
    QPointer<QVariantAnimation> m_pictureMove;
    QWidget *m_videoArea;
    QWidget *m_pictureBox;
    CameraPreviewView *m_livePicture;
    FogReveal *m_fog = nullptr;
    QWidget *m_panel = nullptr;
    AudioLevelMeterView *m_meter = nullptr;
    QStackedLayout *m_readout = nullptr;
    QLabel *m_elapsed = nullptr;
    QLabel *m_ready = nullptr;
    QLabel *m_statusLine = nullptr;
    QLabel *m_jobsLine = nullptr;
    QPushButton *m_startStop = nullptr;
    QPushButton *m_cancel = nullptr;
    QLabel *m_hint = nullptr;
    VersionFooterLink *m_footer = nullptr;
    RecordRow m_recordRow{ControlSize::large, 200};
};

} // namespace quil
