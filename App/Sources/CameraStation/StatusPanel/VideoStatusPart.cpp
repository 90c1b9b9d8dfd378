#include "CameraStation/StatusPanel/VideoStatusPart.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/Compact/LiveAudioLevelMeter.h"
#include "Jobs/RecordingJobs.h"
#include "CameraStation/StatusPanel/VideoStatusPanelFitter.h"
#include "CameraStation/StatusPanel/VideoStatusPanelView.h"
#include "CameraStation/StatusPanel/VideoStatusPanelWindow.h"
#include "Common/EncoderCheck.h"
#include "Common/EncoderMissingLine.h"
#include "Common/NetworkStatusLight.h"
#include "Common/StationNavigation.h"
#include "Uploads/UploadStatusIcon.h"
#include "Common/CameraStationSettings.h"
#include "Common/UploadSettings.h"

#include <QuilCaptureKit/CaptureController.h>
#include <QuilVideoCore/ActiveCustomerSession.h>
#include <QuilNetKit/NetworkStatus.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilUIKit/StatusLight.h>

#include <QContextMenuEvent>
#include <QHelpEvent>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {


constexpr qreal kHeaderTop = 7;
constexpr qreal kHeaderRow = 16;
constexpr qreal kEdgePadding = 10;
constexpr qreal kLightSpacing = 6;
constexpr qreal kEyeWidth = 20;
constexpr qreal kBodyPadding = 14;
constexpr qreal kBodySpacing = 10;
constexpr qreal kButtonHeight = 22;
constexpr qreal kButtonPadding = 10;
constexpr qreal kButtonSymbol = 12;
constexpr qreal kRecordMinimumWidth = 64;
constexpr qreal kStateLineHeight = 30;
constexpr qreal kSpinnerSize = 14;
constexpr qreal kSpinnerGap = 6;
constexpr qreal kReadyShrinkLimit = 0.6;
constexpr int kSpinnerIntervalMs = 80;
constexpr int kSpinnerSpokes = 8;
constexpr int kMeterEaseMs = 90;

const QColor kRed(0xff, 0x3b, 0x30);
const QColor kGray(0x8e, 0x8e, 0x93);
const QColor kGreen(0x28, 0xcd, 0x41);
const QColor kMagenta(0xff, 0x00, 0xff);

QFont fontOf(qreal pixelSize, QFont::Weight weight)
{
    QFont font;
    font.setPixelSize(int(pixelSize));
    font.setWeight(weight);
    return font;
}

QFont titleFont() { return fontOf(12, QFont::DemiBold); }
QFont buttonFont() { return fontOf(11, QFont::Normal); }
QFont readyFont() { return fontOf(13, QFont::DemiBold); }
QFont customerFont() { return fontOf(11, QFont::Bold); }

QFont elapsedFont()
{
    QFont font = fontOf(17, QFont::Bold);
#if QT_VERSION >= QT_VERSION_CHECK(6, 7, 0)
    // Digits of one width, so the running time does not jitter.
    font.setFeature(QFont::Tag("tnum"), 1);
#endif
    return font;
}

// The eye drawn by hand where the icon theme has none: an outline and a
// pupil, struck through while the viewfinder is hidden.
void paintEye(QPainter &painter, const QRectF &rect, const QColor &color, bool open)
{
    painter.save();
    painter.setPen(QPen(color, 1.2));
    painter.setBrush(Qt::NoBrush);
    const QRectF outline(rect.left(), rect.center().y() - rect.height() * 0.3, rect.width(), rect.height() * 0.6);
    QPainterPath eye;
    eye.moveTo(outline.left(), outline.center().y());
    eye.quadTo(outline.center().x(), outline.top() - outline.height() * 0.5, outline.right(), outline.center().y());
    eye.quadTo(outline.center().x(), outline.bottom() + outline.height() * 0.5, outline.left(), outline.center().y());
    painter.drawPath(eye);
    painter.setBrush(color);
    painter.drawEllipse(rect.center(), rect.width() * 0.14, rect.width() * 0.14);
    if (!open)
        painter.drawLine(rect.topLeft() + QPointF(1, 1), rect.bottomRight() - QPointF(1, 1));
    painter.restore();
}

qreal buttonWidth(const QString &title)
{
    return std::ceil(QFontMetricsF(buttonFont()).horizontalAdvance(title)) + kButtonSymbol + 4 + 2 * kButtonPadding;
}

QColor secondary(const QPalette &palette)
{
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

} // namespace

VideoStatusPart::RecordButton VideoStatusPart::recordButton(bool isRecording, bool isSessionRunning)
{
    if (isRecording)
        return {QStringLiteral("Stop"), QStringLiteral("stop.fill"), kGray, QStringLiteral("Stop recording"), true};
    if (isSessionRunning)
        return {QStringLiteral("Start"), QStringLiteral("record.circle"), kRed, QStringLiteral("Start recording"), true};
    return {QStringLiteral("Start"), QStringLiteral("record.circle"), kRed, QStringLiteral("Waiting for the camera"),
            false};
}

QString VideoStatusPart::customerLine(const std::optional<QString> &customerCode)
{
    return QStringLiteral("CustomerID=[") + customerCode.value_or(QStringLiteral("..UNKNOWN..")) + QStringLiteral("]");
}

QString VideoStatusPart::eyeSymbol(bool viewfinderShown)
{
    return viewfinderShown ? QStringLiteral("eye") : QStringLiteral("eye.slash");
}

QString VideoStatusPart::eyeToolTip(bool viewfinderShown)
{
    return viewfinderShown ? QStringLiteral("Hide the viewfinder")
                           : QStringLiteral("Show the viewfinder (right-click to place it)");
}

VideoStatusPart::VideoStatusPart(CameraStationModel &model, VideoStatusPanelView &view, VideoStatusPanelFitter &fitter,
                                 QWidget *parent)
    : QWidget(parent), m_model(model), m_view(view), m_fitter(fitter)
{
    setObjectName(QStringLiteral("videoStatusPart"));
    CaptureController &capture = model.capture();

    m_networkLight = new NetworkStatusLight(NetworkStatus::shared(), kLightDiameter, this);
    m_uploadIcon = new UploadStatusIcon(
        kLightDiameter,
        [] {
            StationNavigation::showStationWindow();
            StationNavigation::shared().requestSettings(true);
        },
        model.defaults(), this);
    m_uploadIcon->setFocusPolicy(Qt::NoFocus);

    // Never on screen themselves: paintEvent draws them at the card's scale.
    m_meter = new LiveAudioLevelMeter(&capture, this);
    m_meter->hide();
    m_encoder = std::make_unique<EncoderMissingLine>(EncoderCheck::shared());
    m_encoder->setAttribute(Qt::WA_DontShowOnScreen);

    m_spinner = new QTimer(this);
    m_spinner->setInterval(kSpinnerIntervalMs);
    connect(m_spinner, &QTimer::timeout, this, [this] {
        m_spinnerPhase = (m_spinnerPhase + 1) % kSpinnerSpokes;
        updateUnscaled(m_layout.stateLine);
    });

    // The meter eases to a new level over 0.08 s; a second repaint once it has
    // arrived shows the level itself, without painting every step of the ease.
    m_meterSettle = new QTimer(this);
    m_meterSettle->setSingleShot(true);
    m_meterSettle->setInterval(kMeterEaseMs);
    connect(m_meterSettle, &QTimer::timeout, this, [this] { updateUnscaled(m_layout.meter); });
    connect(&capture, &CaptureController::audioLevelChanged, this, [this] {
        updateUnscaled(m_layout.meter);
        m_meterSettle->start();
    });
    for (auto signal : {&CaptureController::isRecordingChanged, &CaptureController::isSessionRunningChanged}) {
        connect(&capture, signal, this, [this] {
            refreshLayout();
            update();
        });
    }
    connect(&model, &CameraStationModel::elapsedTextChanged, this, [this] {
        if (m_model.capture().isRecording())
            updateUnscaled(m_layout.stateLine);
    });
    connect(&model.session(), &ActiveCustomerSession::customerCodeChanged, this,
            [this] { updateUnscaled(m_layout.customer); });
    connect(&model.jobs(), &RecordingJobs::snapshotChanged, this, &VideoStatusPart::refreshSpinner);
    connect(&model.defaults(), &UserDefaults::changed, this, [this](const QString &key) {
        if (key == UploadSettings::uploadIsRunning.key())
            refreshLayout();
        else if (key == CameraStationSettings::systemReadyMessage.key())
            updateUnscaled(m_layout.stateLine);
        else if (key == CameraStationSettings::statusViewfinderShown.key())
            updateUnscaled(m_layout.eye);
    });
    connect(m_uploadIcon, &UploadStatusIcon::shownChanged, this, &VideoStatusPart::refreshLayout);
    // Queued behind the notice's own update of its text.
    connect(&EncoderCheck::shared(), &EncoderCheck::problemChanged, this, &VideoStatusPart::refreshLayout,
            Qt::QueuedConnection);

    refreshSpinner();
    refreshLayout();
}

VideoStatusPart::~VideoStatusPart() = default;

QString VideoStatusPart::readyText() const
{
    return CameraStationModel::systemReadyMessage(m_model.defaults());
}

QString VideoStatusPart::customerText() const
{
    const ActiveCustomerSession &session = m_model.session();
    return customerLine(session.hasCustomer() ? std::optional<QString>(session.customerCode()) : std::nullopt);
}

void VideoStatusPart::setScale(qreal scale)
{
    if (qFuzzyCompare(m_scale, scale))
        return;
    m_scale = scale;
    placeLights();
    update();
}

void VideoStatusPart::setOpacity(qreal opacity)
{
    if (qFuzzyCompare(m_opacity, opacity))
        return;
    m_opacity = opacity;
    update();
}

QRectF VideoStatusPart::scaledFrame(const QRectF &unscaled) const
{
    return QRectF(unscaled.topLeft() * m_scale, unscaled.size() * m_scale);
}

void VideoStatusPart::updateUnscaled(const QRectF &rect)
{
    if (!rect.isEmpty())
        update(scaledFrame(rect).toAlignedRect().adjusted(-1, -1, 1, 1));
}

std::optional<QString> VideoStatusPart::controlAt(QPointF point) const
{
    const QPointF unscaled = point / m_scale;
    const std::pair<const QRectF *, const QString *> painted[] = {
        {&m_layout.eye, &kEye}, {&m_layout.bringToFront, &kBringToFront}, {&m_layout.record, &kRecord}};
    for (const auto &[rect, name] : painted) {
        if (rect->contains(unscaled))
            return *name;
    }
    return std::nullopt;
}

void VideoStatusPart::refreshSpinner()
{
    const bool shown = CameraStationModel::isJobProcessing(m_model.jobs());
    if (shown != m_spinnerShown) {
        m_spinnerShown = shown;
        updateUnscaled(m_layout.stateLine);
    }
    if (shown && !m_spinner->isActive())
        m_spinner->start();
    else if (!shown)
        m_spinner->stop();
}

void VideoStatusPart::refreshLayout()
{
    Layout layout;
    const QFontMetricsF titleMetrics(titleFont());
    const qreal row = std::max(kHeaderRow, std::ceil(titleMetrics.height()));
    layout.title = QRectF(0, kHeaderTop, kWidth, row);
    layout.eye = QRectF(kWidth - kEdgePadding - kEyeWidth, kHeaderTop + (row - kHeaderRow) / 2, kEyeWidth, kHeaderRow);
    const qreal lightY = kHeaderTop + (row - kLightDiameter) / 2;
    qreal x = kEdgePadding;
    if (UploadSettings::uploadIsRunning.read(m_model.defaults())) {
        layout.network = QRectF(x, lightY, kLightDiameter, kLightDiameter);
        x += kLightDiameter + kLightSpacing;
    }
    if (m_uploadIcon->isShown())
        layout.upload = QRectF(x, lightY, kLightDiameter, kLightDiameter);
    layout.lights = layout.network.united(layout.upload);

    const qreal inner = kWidth - 2 * kBodyPadding;
    qreal y = kHeaderTop + row + kBodyPadding;
    const qreal meterHeight = std::max(1, m_meter->sizeHint().height());
    layout.meter = QRectF(kBodyPadding, y, inner, meterHeight);
    y += meterHeight + kBodySpacing;

    const RecordButton record = recordButton(m_model.capture().isRecording(), m_model.capture().isSessionRunning());
    layout.bringToFront = QRectF(kBodyPadding, y, buttonWidth(QStringLiteral("Bring To Front")), kButtonHeight);
    const qreal recordWidth = std::max(kRecordMinimumWidth, buttonWidth(record.title));
    layout.record = QRectF(kBodyPadding + inner - recordWidth, y, recordWidth, kButtonHeight);
    y += kButtonHeight + kBodySpacing;

    layout.stateLine = QRectF(kBodyPadding, y, inner, kStateLineHeight);
    y += kStateLineHeight + kBodySpacing;

    const qreal customerHeight = std::ceil(QFontMetricsF(customerFont()).height());
    layout.customer = QRectF(kBodyPadding, y, inner, customerHeight);
    y += customerHeight;

    if (!m_encoder->text().isEmpty()) {
        y += kBodySpacing;
        m_encoder->resize(int(inner), 1);
        if (QLayout *lines = m_encoder->layout())
            lines->activate();
        const int height = m_encoder->hasHeightForWidth() ? m_encoder->heightForWidth(int(inner))
                                                          : m_encoder->sizeHint().height();
        m_encoder->resize(int(inner), height);
        if (QLayout *lines = m_encoder->layout())
            lines->activate();
        layout.encoder = QRectF(kBodyPadding, y, inner, height);
        y += height;
    }
    y += kBodyPadding;
    layout.size = QSizeF(kWidth, y);
    m_meter->resize(layout.meter.size().toSize());

    const bool resized = layout.size != m_layout.size;
    m_layout = layout;
    placeLights();
    registerControls();
    update();
    if (resized)
        Q_EMIT naturalSizeChanged();
}

void VideoStatusPart::placeLights()
{
    const bool uploading = !m_layout.network.isEmpty();
    m_networkLight->setVisible(uploading);
    if (uploading) {
        m_networkLight->light()->setDiameter(kLightDiameter * m_scale);
        m_networkLight->setGeometry(scaledFrame(m_layout.network).toAlignedRect());
    }
    const bool uploadShown = !m_layout.upload.isEmpty();
    m_uploadIcon->setVisible(uploadShown);
    if (uploadShown) {
        m_uploadIcon->setDiameter(kLightDiameter * m_scale);
        // The light keeps room around its disc for the ring and the badge:
        // its disc, not its edge, sits on the frame.
        QRect frame(QPoint(), m_uploadIcon->sizeHint());
        frame.moveCenter(scaledFrame(m_layout.upload).toAlignedRect().center());
        m_uploadIcon->setGeometry(frame);
    }
}

void VideoStatusPart::registerControls()
{
    m_fitter.setControlFrame(m_layout.eye, kEye);
    m_fitter.setControlFrame(m_layout.network, kNetwork);
    m_fitter.setControlFrame(m_layout.upload, kUpload);
    m_fitter.setControlFrame(m_layout.bringToFront, kBringToFront);
    m_fitter.setControlFrame(m_layout.record, kRecord);
}

void VideoStatusPart::paintButton(QPainter &painter, const QRectF &rect, const QString &title, const QString &symbol,
                                  const QColor &fill, const QColor &text, bool enabled, bool pressed) const
{
    painter.save();
    if (!enabled)
        painter.setOpacity(painter.opacity() * 0.45);
    QColor background = pressed ? fill.darker(130) : fill;
    painter.setPen(Qt::NoPen);
    painter.setBrush(background);
    painter.drawRoundedRect(rect, rect.height() / 2, rect.height() / 2);
    const QFontMetricsF metrics(buttonFont());
    // Without the symbol in the icon theme the title alone is centred.
    const QIcon icon = SystemImage::icon(symbol);
    const qreal symbolWidth = icon.isNull() ? 0 : kButtonSymbol + 4;
    const qreal contentWidth = symbolWidth + metrics.horizontalAdvance(title);
    const qreal left = rect.center().x() - contentWidth / 2;
    if (!icon.isNull())
        icon.paint(&painter, QRectF(left, rect.center().y() - kButtonSymbol / 2, kButtonSymbol, kButtonSymbol).toRect());
    painter.setFont(buttonFont());
    painter.setPen(text);
    painter.drawText(QRectF(left + symbolWidth, rect.top(), contentWidth, rect.height()),
                     Qt::AlignLeft | Qt::AlignVCenter, title);
    painter.restore();
}

void VideoStatusPart::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    painter.setOpacity(m_opacity);
    painter.scale(m_scale, m_scale);
    const QRectF dirty = QRectF(QRectF(event->rect()).topLeft() / m_scale, QRectF(event->rect()).size() / m_scale)
                             .adjusted(-1, -1, 1, 1);
    const QPalette &colors = palette();

    if (dirty.intersects(m_layout.title)) {
        painter.setFont(titleFont());
        painter.setPen(secondary(colors));
        painter.drawText(m_layout.title, Qt::AlignCenter, VideoStatusPanelWindow::kTitle);
    }
    if (dirty.intersects(m_layout.eye)) {
        const QRectF symbol(m_layout.eye.center() - QPointF(7, 7), QSizeF(14, 14));
        painter.save();
        painter.setOpacity(painter.opacity() * (m_pressed == kEye ? 0.4 : 0.7));
        const bool shown = m_view.viewfinderShown();
        const QIcon icon = SystemImage::icon(eyeSymbol(shown));
        if (!icon.isNull())
            icon.paint(&painter, symbol.toRect());
        else
            paintEye(painter, symbol, colors.color(QPalette::WindowText), shown);
        painter.restore();
    }
    if (dirty.intersects(m_layout.meter)) {
        painter.save();
        painter.translate(m_layout.meter.topLeft());
        m_meter->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
    if (dirty.intersects(m_layout.bringToFront) || dirty.intersects(m_layout.record)) {
        QColor bordered = colors.color(QPalette::WindowText);
        bordered.setAlphaF(0.12f);
        paintButton(painter, m_layout.bringToFront, QStringLiteral("Bring To Front"),
                    QStringLiteral("macwindow.on.rectangle"), bordered, colors.color(QPalette::WindowText), true,
                    m_pressed == kBringToFront);
        const RecordButton record =
            recordButton(m_model.capture().isRecording(), m_model.capture().isSessionRunning());
        paintButton(painter, m_layout.record, record.title, record.symbol, record.tint, Qt::white, record.enabled,
                    m_pressed == kRecord);
    }
    if (dirty.intersects(m_layout.stateLine)) {
        const QRectF line = m_layout.stateLine;
        if (m_model.capture().isRecording()) {
            painter.setFont(elapsedFont());
            painter.setPen(kRed);
            painter.drawText(line, Qt::AlignCenter, m_model.elapsedText());
        } else {
            const qreal spinner = m_spinnerShown ? kSpinnerSize + kSpinnerGap : 0;
            QFont font = readyFont();
            const QString text = readyText();
            qreal width = QFontMetricsF(font).horizontalAdvance(text);
            const qreal room = line.width() - spinner;
            if (width > room && width > 0) {
                // Shrinks down to 0.6 of its size to fit, then gives up the end.
                const qreal factor = std::max(kReadyShrinkLimit, room / width);
                font.setPixelSize(std::max(1, int(std::floor(font.pixelSize() * factor))));
                width = std::min(room, QFontMetricsF(font).horizontalAdvance(text));
            }
            const qreal left = line.center().x() - (spinner + width) / 2;
            if (m_spinnerShown) {
                const QPointF centre(left + kSpinnerSize / 2, line.center().y());
                painter.save();
                painter.translate(centre);
                for (int spoke = 0; spoke < kSpinnerSpokes; ++spoke) {
                    QColor color = colors.color(QPalette::WindowText);
                    color.setAlphaF(float(0.15 + 0.85 * ((spoke - m_spinnerPhase + kSpinnerSpokes) % kSpinnerSpokes) /
                                                     (kSpinnerSpokes - 1)));
                    painter.setPen(QPen(color, 1.5, Qt::SolidLine, Qt::RoundCap));
                    painter.drawLine(QPointF(0, -3), QPointF(0, -kSpinnerSize / 2 + 0.5));
                    painter.rotate(360.0 / kSpinnerSpokes);
                }
                painter.restore();
            }
            painter.setFont(font);
            painter.setPen(kGreen);
            const QRectF textRect(left + spinner, line.top(), width, line.height());
            painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
                             QFontMetricsF(font).elidedText(text, Qt::ElideRight, width + 0.5));
        }
    }
    if (dirty.intersects(m_layout.customer)) {
        painter.setFont(customerFont());
        painter.setPen(kMagenta);
        painter.drawText(m_layout.customer, Qt::AlignCenter,
                         QFontMetricsF(customerFont()).elidedText(customerText(), Qt::ElideMiddle,
                                                                  m_layout.customer.width()));
    }
    if (!m_layout.encoder.isEmpty() && dirty.intersects(m_layout.encoder)) {
        painter.save();
        painter.translate(m_layout.encoder.topLeft());
        m_encoder->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
        painter.restore();
    }
}

bool VideoStatusPart::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const std::optional<QString> control = controlAt(QPointF(help->pos()));
        QString tip;
        QRectF frame;
        if (control == kEye) {
            tip = eyeToolTip(m_view.viewfinderShown());
            frame = m_layout.eye;
        } else if (control == kRecord) {
            tip = recordButton(m_model.capture().isRecording(), m_model.capture().isSessionRunning()).toolTip;
            frame = m_layout.record;
        } else if (m_layout.encoder.contains(QPointF(help->pos()) / m_scale)) {
            // The notice is drawn, not shown: its own tooltip (the whole problem) is given here.
            tip = m_encoder->toolTip();
            frame = m_layout.encoder;
        }
        if (tip.isEmpty()) {
            QToolTip::hideText();
            event->ignore();
        } else {
            QToolTip::showText(help->globalPos(), tip, this, scaledFrame(frame).toAlignedRect());
        }
        return true;
    }
    return QWidget::event(event);
}

void VideoStatusPart::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_pressed = controlAt(event->position());
    if (m_pressed == kRecord &&
        !recordButton(m_model.capture().isRecording(), m_model.capture().isSessionRunning()).enabled)
        m_pressed.reset();
    update();
}

void VideoStatusPart::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    const std::optional<QString> pressed = std::exchange(m_pressed, std::nullopt);
    update();
    if (!pressed || controlAt(event->position()) != pressed)
        return;
    if (*pressed == kEye) {
        m_view.setViewfinderShown(!m_view.viewfinderShown());
    } else if (*pressed == kBringToFront) {
        StationNavigation::showStationWindow();
    } else if (*pressed == kRecord) {
        if (recordButton(m_model.capture().isRecording(), m_model.capture().isSessionRunning()).enabled)
            m_model.toggleRecording();
    }
}

void VideoStatusPart::contextMenuEvent(QContextMenuEvent *event)
{
    if (controlAt(event->pos()) != kEye) {
        event->ignore();
        return;
    }
    QMenu *menu = m_view.panelMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

} // namespace quil
