#pragma once

#include <QColor>
#include <QPointer>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QWidget>

#include <memory>
#include <optional>

class QTimer;

namespace quil {

class CameraStationModel;
class EncoderMissingLine;
class LiveAudioLevelMeter;
class NetworkStatusLight;
class UploadStatusIcon;
class VideoStatusPanelFitter;
class VideoStatusPanelView;

// The status card of the Video Status panel: the title with the viewfinder
// (eye) button and the network and upload lights, the microphone level,
// "Bring To Front" and Start/Stop, the elapsed time or the ready line, the
// customer line and the missing-encoder notice. It lays itself out 280
// points wide at scale 1 and paints that layout through a scaled painter;
// its painted controls answer clicks, tooltips and the eye's context menu
// by hit test. The two lights are live widgets placed on it at the scale,
// since they animate and open their own details. Every control's frame is
// registered with the fitter in the card's own unscaled coordinates, so the
// panel lets presses on them through. Part of VideoStatusPanelView; main thread.
class VideoStatusPart : public QWidget {
    Q_OBJECT
public:
    static constexpr qreal kWidth = 280;
    static constexpr qreal kLightDiameter = 14;

    // The named controls, as registered with the fitter.
    static inline const QString kEye = QStringLiteral("eye");
    static inline const QString kNetwork = QStringLiteral("network");
    static inline const QString kUpload = QStringLiteral("upload");
    static inline const QString kBringToFront = QStringLiteral("bringToFront");
    static inline const QString kRecord = QStringLiteral("record");

    struct RecordButton {
        QString title;
        QString symbol;
        QColor tint;
        QString toolTip;
        bool enabled = false;
        bool operator==(const RecordButton &) const = default;
    };
    // The Start/Stop button for the capture state.
    static RecordButton recordButton(bool isRecording, bool isSessionRunning);
    // "CustomerID=[code]", "..UNKNOWN.." standing for no customer.
    static QString customerLine(const std::optional<QString> &customerCode);
    static QString eyeSymbol(bool viewfinderShown);
    static QString eyeToolTip(bool viewfinderShown);

    // Where everything lies at scale 1 (the card's own coordinates).
    struct Layout {
        QRectF title;
        QRectF eye;
        QRectF lights;
        QRectF network; // empty while the network light is not shown
        QRectF upload;  // empty while the upload icon shows nothing
        QRectF meter;
        QRectF bringToFront;
        QRectF record;
        QRectF stateLine;
        QRectF customer;
        QRectF encoder; // empty without a notice
        QSizeF size;
    };

    VideoStatusPart(CameraStationModel &model, VideoStatusPanelView &view, VideoStatusPanelFitter &fitter,
                    QWidget *parent = nullptr);
    ~VideoStatusPart() override;

    const Layout &cardLayout() const { return m_layout; }
    QSizeF naturalSize() const { return m_layout.size; }
    qreal scale() const { return m_scale; }
    void setScale(qreal scale);
    // 0.35 while the viewfinder crosses to the other side, else 1.
    void setOpacity(qreal opacity);
    qreal opacity() const { return m_opacity; }

    // The named control at `point` (this widget's coordinates), if any.
    std::optional<QString> controlAt(QPointF point) const;
    // A control's frame in this widget's coordinates (scaled).
    QRectF scaledFrame(const QRectF &unscaled) const;

    NetworkStatusLight *networkLight() const { return m_networkLight; }
    UploadStatusIcon *uploadIcon() const { return m_uploadIcon; }
    bool isSpinnerShown() const { return m_spinnerShown; }
    QString readyText() const;
    QString customerText() const;

    // Lays the card out again (texts, lights, notice) and registers the controls.
    void refreshLayout();

Q_SIGNALS:
    void naturalSizeChanged();

protected:
    void paintEvent(QPaintEvent *event) override;
    bool event(QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    void registerControls();
    void placeLights();
    void updateUnscaled(const QRectF &rect);
    void refreshSpinner();
    void paintButton(QPainter &painter, const QRectF &rect, const QString &title, const QString &symbol,
                     const QColor &fill, const QColor &text, bool enabled, bool pressed) const;

    CameraStationModel &m_model;
    VideoStatusPanelView &m_view;
    VideoStatusPanelFitter &m_fitter;
    Layout m_layout;
    qreal m_scale = 1;
    qreal m_opacity = 1;
    std::optional<QString> m_pressed;

    NetworkStatusLight *m_networkLight = nullptr;
    UploadStatusIcon *m_uploadIcon = nullptr;
    // Drawn through this card's painter at its scale, never shown themselves.
    LiveAudioLevelMeter *m_meter = nullptr;
    // A line without a parent keeps its own visibility out of this card.
    std::unique_ptr<EncoderMissingLine> m_encoder;

    QTimer *m_meterSettle = nullptr;

    bool m_spinnerShown = false;
    int m_spinnerPhase = 0;
    QTimer *m_spinner = nullptr;
};

} // namespace quil
