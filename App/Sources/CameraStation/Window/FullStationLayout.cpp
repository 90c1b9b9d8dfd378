/*
 * Stacks the live camera picture over a panel with the level meter, the readout, two status lines
 * and the record buttons. Change signals from the model, the capture controller and the jobs make
 * it read their current state afresh, while button clicks go back to the model. The size class
 * sets the look of the video area and whether the panel shows; the width sets the size of the
 * record buttons. An event filter on the picture's widgets reports the room and the picture's
 * place to the owner through videoSlotChanged and videoRectChanged.
 */
#include "CameraStation/Window/FullStationLayout.h"

#include "CameraStation/CameraStationModel.h"
#include "CameraStation/Compact/FogReveal.h"
#include "Jobs/RecordingJobs.h"
#include "CameraStation/Window/PreviewRatio.h"
#include "Common/CameraStationSettings.h"
#include "Settings/VersionFooterLink.h"

#include <QuilCaptureKit/AudioLevelMeterView.h>
#include <QuilCaptureKit/CameraPreviewView.h>
#include <QuilCaptureKit/CaptureController.h>
#include <QuilPlatform/UserDefaults.h>

#include <QEvent>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainterPath>
#include <QPushButton>
#include <QStackedLayout>
#include <QStyle>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include <algorithm>
#include <cmath>

namespace quil {

namespace {

// Holds the live picture at the largest rectangle of the ratio that fits,
// centred, clipped to a rounded rectangle.
class AspectFitBox : public QWidget {
public:
    // The content becomes a child of the box, which then owns it and alone sets its geometry.
    AspectFitBox(QWidget *content, QWidget *parent) : QWidget(parent), m_content(content)
    {
        content->setParent(this);
    }

    void setAspect(double aspect)
    {
        m_aspect = aspect;
        place();
    }
    void setCornerRadius(int radius)
    {
        m_radius = radius;
        place();
    }

    // Tries the full width first and falls back to the full height. For 400 x 200 at 16:9 the
    // height would be 225, so it becomes 200 with a width of 356, placed at x 22, y 0. Empty
    // bounds or a ratio of zero or less give an empty rectangle.
    static QRect fitted(QSize bounds, double aspect)
    {
        if (bounds.isEmpty() || aspect <= 0)
            return {};
        int width = bounds.width();
        int height = int(std::lround(width / aspect));
        if (height > bounds.height()) {
            height = bounds.height();
            width = int(std::lround(height * aspect));
        }
        return QRect((bounds.width() - width) / 2, (bounds.height() - height) / 2, width, height);
    }

protected:
    void resizeEvent(QResizeEvent *) override { place(); }

private:
    // Runs after each change of size, ratio or radius, because the mask depends on the fitted size
    // and would otherwise cut the picture at its old outline.
    void place()
    {
        const QRect frame = fitted(size(), m_aspect);
        m_content->setGeometry(frame);
        if (m_radius <= 0 || frame.isEmpty()) {
            m_content->clearMask();
            return;
        }
        QPainterPath path;
        // A mask is in the content's own coordinates, so the path starts at (0, 0) and not at the
        // frame's offset within the box.
        path.addRoundedRect(QRectF(QPointF(0, 0), QSizeF(frame.size())), m_radius, m_radius);
        m_content->setMask(QRegion(path.toFillPolygon().toPolygon()));
    }

    QWidget *m_content;
    double m_aspect = kDefaultPreviewRatio;
    int m_radius = 0;
};

// One line that shrinks its font to fit its width, down to a floor.
class FittingLabel : public QLabel {
public:
    FittingLabel(qreal pointSize, qreal minimumScale, QWidget *parent)
        : QLabel(parent), m_pointSize(pointSize), m_minimumScale(minimumScale)
    {
        setTextFormat(Qt::PlainText);
    }

    void setLine(const QString &text)
    {
        setText(text);
        fit();
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        fit();
    }

private:
    // Measures the text at the full point size each time, not at the current one, so the line
    // grows back when the label widens or the text gets shorter.
    void fit()
    {
        QFont f = font();
        f.setPointSizeF(m_pointSize);
        const int needed = QFontMetrics(f).horizontalAdvance(text());
        // At 42 points with a floor of 0.4, text needing 840 pixels in a width of 420 gets 21
        // points; text needing 2100 would get 8.4 but stops at 16.8. A label with no width yet
        // keeps the full size, since no sensible scale can be worked out.
        if (needed > width() && width() > 0)
            f.setPointSizeF(std::max(m_pointSize * m_minimumScale, m_pointSize * width() / needed));
        // Setting an unchanged font is skipped to spare a needless layout pass.
        if (f != font())
            setFont(f);
    }

    qreal m_pointSize;
    qreal m_minimumScale;
};

// One line, cut in the middle when it is too long.
class MiddleElidedLabel : public QLabel {
public:
    explicit MiddleElidedLabel(QWidget *parent) : QLabel(parent)
    {
        setTextFormat(Qt::PlainText);
        // The text has no say in the width. Otherwise a long line would hold the window wide, and
        // each cut would change the size hint that the next cut depends on.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    }

    // The whole line is kept apart from the shown text, so a wider label can show more of it again
    // and the tooltip has it uncut.
    void setLine(const QString &line)
    {
        m_line = line;
        setToolTip(line);
        elide();
    }
    QString line() const { return m_line; }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }

private:
    void elide() { setText(fontMetrics().elidedText(m_line, Qt::ElideMiddle, std::max(0, width()))); }

    QString m_line;
};

// A control size's room around a button's label and its font scale.
struct ControlMetrics {
    // Added in full to a button's width and by half to its height.
    int bezel;
    qreal fontScale;
};

ControlMetrics metricsFor(FullStationLayout::ControlSize size)
{
    switch (size) {
    case FullStationLayout::ControlSize::large:
        return {32, 1.25};
    case FullStationLayout::ControlSize::regular:
        return {24, 1.0};
    case FullStationLayout::ControlSize::small:
        break;
    }
    return {16, 0.85};
}

} // namespace

FullStationLayout::FullStationLayout(CameraStationModel &model, RecordingJobs &jobs, QWidget *parent)
    : QWidget(parent)
    , m_model(model)
    , m_jobs(jobs)
    , m_aspect(previewRatio(model.capture().applied()))
    , m_videoArea(new QWidget(this))
    , m_livePicture(new CameraPreviewView(model.capture().session(), CameraPreviewView::Gravity::ResizeAspect))
{
    setObjectName(QStringLiteral("fullStationLayout"));
    m_videoArea->setObjectName(QStringLiteral("videoArea"));
    m_livePicture->setObjectName(QStringLiteral("livePicture"));
    m_livePicture->setAutoFillBackground(true);
    QPalette black = m_livePicture->palette();
    black.setColor(QPalette::Window, Qt::black);
    m_livePicture->setPalette(black);
    // Until the camera runs the picture is black or frozen: a fog says why, in every size class.
    m_fog = new FogReveal(m_livePicture, &model.capture(), QStringLiteral("Starting camera…"));
    auto *box = new AspectFitBox(m_livePicture, m_videoArea);
    m_pictureBox = box;
    m_pictureBox->setObjectName(QStringLiteral("pictureBox"));
    box->setAspect(m_aspect);
    auto *areaLayout = new QVBoxLayout(m_videoArea);
    areaLayout->addWidget(m_pictureBox);
    m_videoArea->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    m_videoArea->installEventFilter(this);
    m_pictureBox->installEventFilter(this);
    // All three are watched because the picture's place in the window changes when any of them
    // moves, even if the picture stays put within its own parent.
    m_livePicture->installEventFilter(this);

    auto *stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->addWidget(m_videoArea, 1);
    // The panel has to exist before applyLook and the refresh calls below, which use its widgets
    // without checking them.
    buildPanel();

    CaptureController &capture = model.capture();
    connect(&capture, &CaptureController::appliedChanged, this, &FullStationLayout::refreshAspect);
    connect(&capture, &CaptureController::isRecordingChanged, this, &FullStationLayout::refreshReadout);
    connect(&capture, &CaptureController::audioLevelChanged, this, [this] { m_meter->setLevel(m_model.capture().audioLevel()); });
    connect(&model, &CameraStationModel::elapsedTextChanged, this, &FullStationLayout::refreshReadout);
    connect(&model, &CameraStationModel::statusTextChanged, this, &FullStationLayout::refreshStatusLines);
    connect(&jobs, &RecordingJobs::statusLineChanged, this, &FullStationLayout::refreshStatusLines);
    // A job failure changes both the readout's text and the colour of the jobs line, so both are
    // refreshed.
    connect(&jobs, &RecordingJobs::snapshotChanged, this, [this] {
        refreshReadout();
        refreshStatusLines();
    });
    connect(&model.defaults(), &UserDefaults::changed, this, [this](const QString &key) {
        // The ready message is shown in the readout and is also what the status line is compared
        // with, so a new wording affects both.
        if (key == CameraStationSettings::systemReadyMessage.key()) {
            refreshReadout();
            refreshStatusLines();
        }
    });
    // Signals tell only of later changes; these calls show the state as it is at construction.
    applyLook();
    refreshReadout();
    refreshStatusLines();
}

FullStationLayout::~FullStationLayout() = default;

// Creates the controls from top to bottom and adds the panel under the video area. The constructor
// must have set the vertical layout by then, as the cast near the end relies on it.
void FullStationLayout::buildPanel()
{
    m_panel = new QWidget(this);
    m_panel->setObjectName(QStringLiteral("controlsPanel"));
    auto *panel = new QVBoxLayout(m_panel);
    panel->setContentsMargins(0, 0, 0, 8);
    panel->setSpacing(kPanelSpacing);

    m_meter = new AudioLevelMeterView(m_model.capture().audioLevel(), 20, m_panel);
    m_meter->setObjectName(QStringLiteral("levelMeter"));
    m_meter->setMaximumWidth(kMeterMaximumWidth);
    panel->addWidget(m_meter, 0, Qt::AlignHCenter);

    auto *readout = new QWidget(m_panel);
    readout->setObjectName(QStringLiteral("readout"));
    // With a fixed height, switching between the big elapsed time and a shrunken message does not
    // move the controls below.
    readout->setFixedHeight(kReadoutHeight);
    m_readout = new QStackedLayout(readout);
    m_elapsed = new QLabel(readout);
    m_elapsed->setObjectName(QStringLiteral("elapsedReadout"));
    QFont elapsedFont = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    elapsedFont.setPointSizeF(64);
    elapsedFont.setBold(true);
    m_elapsed->setFont(elapsedFont);
    m_elapsed->setStyleSheet(QStringLiteral("color: red;"));
    m_elapsed->setAlignment(Qt::AlignCenter);
    // The message starts at 42 points and shrinks to no less than 16.8.
    auto *ready = new FittingLabel(42, 0.4, readout);
    m_ready = ready;
    m_ready->setObjectName(QStringLiteral("readyReadout"));
    QFont readyFont = m_ready->font();
    readyFont.setWeight(QFont::Black);
    m_ready->setFont(readyFont);
    m_ready->setStyleSheet(QStringLiteral("color: #28cd41;"));
    m_ready->setAlignment(Qt::AlignCenter);
    // Ignoring the text's width lets the layout make the label narrower than its message, which is
    // what makes FittingLabel shrink the font.
    m_ready->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_readout->addWidget(m_elapsed);
    m_readout->addWidget(m_ready);
    panel->addWidget(readout);

    // Two lines tall even when both lines are absent.
    auto *lines = new QWidget(m_panel);
    lines->setObjectName(QStringLiteral("statusLines"));
    const QFont callout = lines->font();
    // The height comes from the font's line spacing, so hiding either line leaves the buttons
    // where they are.
    lines->setFixedHeight(QFontMetrics(callout).lineSpacing() * 2);
    auto *linesLayout = new QVBoxLayout(lines);
    linesLayout->setContentsMargins(16, 0, 16, 0);
    linesLayout->setSpacing(0);
    m_statusLine = new MiddleElidedLabel(lines);
    m_statusLine->setObjectName(QStringLiteral("statusLine"));
    m_jobsLine = new MiddleElidedLabel(lines);
    m_jobsLine->setObjectName(QStringLiteral("jobsStatusLine"));
    for (QLabel *line : {m_statusLine, m_jobsLine}) {
        line->setAlignment(Qt::AlignCenter);
        line->setForegroundRole(QPalette::PlaceholderText);
        linesLayout->addWidget(line);
    }
    linesLayout->addStretch();
    panel->addWidget(lines);

    auto *row = new QWidget(m_panel);
    row->setObjectName(QStringLiteral("recordButtons"));
    auto *rowLayout = new QHBoxLayout(row);
    // The row picks its size by the width it gets; it must not hold the window wide.
    rowLayout->setSizeConstraint(QLayout::SetNoConstraint);
    row->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    rowLayout->setContentsMargins(kRowPadding, 0, kRowPadding, 0);
    rowLayout->setSpacing(kRowSpacing);
    m_startStop = new QPushButton(QStringLiteral("Start/Stop"), row);
    m_startStop->setObjectName(QStringLiteral("startStopButton"));
    // The space bar acts as a click on this button, so key and mouse take the same path to
    // toggleRecording.
    m_startStop->setShortcut(QKeySequence(Qt::Key_Space));
    m_cancel = new QPushButton(QStringLiteral("Cancel - Dont Record"), row);
    m_cancel->setObjectName(QStringLiteral("cancelDontRecordButton"));
    for (QPushButton *button : {m_startStop, m_cancel}) {
        button->setAutoDefault(false);
        // A focused button would take the space bar a second time, as its own click.
        button->setFocusPolicy(Qt::NoFocus);
        rowLayout->addWidget(button, 0, Qt::AlignVCenter);
    }
    connect(m_startStop, &QPushButton::clicked, this, [this] { m_model.toggleRecording(); });
    connect(m_cancel, &QPushButton::clicked, this, [this] { m_model.cancelTake(); });
    panel->addWidget(row, 0, Qt::AlignHCenter);

    m_hint = new QLabel(QStringLiteral("Hit [SpaceBar] To Toggle Start/Stop Recording"), m_panel);
    m_hint->setObjectName(QStringLiteral("spaceBarHint"));
    QFont caption = m_hint->font();
    caption.setPointSizeF(caption.pointSizeF() * 0.85);
    m_hint->setFont(caption);
    m_hint->setForegroundRole(QPalette::PlaceholderText);
    m_hint->setAlignment(Qt::AlignCenter);
    panel->addWidget(m_hint);

    m_footer = new VersionFooterLink(QStringLiteral("Camera Station"), VersionFooterLink::Style::system, {}, m_panel);
    panel->addWidget(m_footer, 0, Qt::AlignHCenter);

    // The panel gets no stretch while the video area has 1, so extra height goes to the picture.
    static_cast<QVBoxLayout *>(layout())->addWidget(m_panel);
    // Gives the buttons a size at once, before the first resize event.
    applyRecordRow();
}

// Gives the corner radius, padding, minimum height and panel visibility for a size class. Only the
// full class shows the controls panel; the mini class leaves the switch and takes the last return.
FullStationLayout::VideoAreaLook FullStationLayout::videoAreaLook(StationSizeClass sizeClass)
{
    switch (sizeClass) {
    case StationSizeClass::full:
        return {10, QMargins(14, 0, 14, 0), 140, true};
    case StationSizeClass::compact:
        return {0, QMargins(0, 0, 0, 0), 0, false};
    case StationSizeClass::mini:
        break;
    }
    return {10, QMargins(6, 6, 6, 6), 0, false};
}

// Adds up two buttons, the gap between them and the padding at both ends. The buttons alone come
// to 464 for the large row, 2 x (200 + 32), and 368 for the regular one, 2 x (160 + 24).
int FullStationLayout::recordRowWidth(const RecordRow &row)
{
    return 2 * (row.labelWidth + metricsFor(row.controlSize).bezel) + kRowSpacing + 2 * kRowPadding;
}

// The rows are tried from the widest down and the first that fits wins, so their order matters.
// The small row is returned without a check, even for a width it does not fit.
FullStationLayout::RecordRow FullStationLayout::recordRowFor(int width)
{
    const RecordRow rows[] = {{ControlSize::large, 200}, {ControlSize::regular, 160}};
    for (const RecordRow &row : rows)
        if (recordRowWidth(row) <= width)
            return row;
    return {ControlSize::small, 130};
}

void FullStationLayout::setSizeClass(StationSizeClass sizeClass)
{
    if (m_sizeClass == sizeClass)
        return;
    m_sizeClass = sizeClass;
    applyLook();
}

// Applies the whole look for the current size class. It can run again at any time after the panel
// is built, because it sets each value outright and adds nothing to earlier ones.
void FullStationLayout::applyLook()
{
    const VideoAreaLook look = videoAreaLook(m_sizeClass);
    static_cast<QBoxLayout *>(layout())->setSpacing(m_sizeClass == StationSizeClass::full ? kPanelSpacing : 0);
    m_videoArea->layout()->setContentsMargins(look.padding);
    // The look's minimum height is meant for the picture alone, so the padding above and below is
    // added to it.
    m_videoArea->setMinimumHeight(look.minimumHeight + look.padding.top() + look.padding.bottom());
    static_cast<AspectFitBox *>(m_pictureBox)->setCornerRadius(look.cornerRadius);
    m_panel->setVisible(look.controlsPanel);
    // The new padding moves the rectangle the mini picture is aligned in, and the area's layout is
    // switched off meanwhile, so the picture is placed by hand and without animation.
    if (m_miniPicture)
        placeMiniPicture(std::chrono::milliseconds(0));
}

void FullStationLayout::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    applyRecordRow();
}

// Fits both buttons to the row chosen for the current width. A large button is 232 wide, 200 for
// the label and 32 around it.
void FullStationLayout::applyRecordRow()
{
    const RecordRow row = recordRowFor(width());
    m_recordRow = row;
    const ControlMetrics metrics = metricsFor(row.controlSize);
    const int bezel = metrics.bezel;
    for (QPushButton *button : {m_startStop, m_cancel}) {
        // Scaling starts from the layout's own font, not the button's. Starting from the button's
        // would multiply the scale again at every resize.
        QFont f = font();
        f.setPointSizeF(f.pointSizeF() * metrics.fontScale);
        button->setFont(f);
        const int height = QFontMetrics(f).height() + bezel / 2;
        button->setFixedSize(row.labelWidth + bezel, height);
        // A radius of half the height rounds the ends fully: a height of 36 gives 18.
        button->setStyleSheet(QStringLiteral("QPushButton { border-radius: %1px; }").arg(height / 2));
    }
}

// Shows one of the two stacked labels: the elapsed time while the capture controller records,
// otherwise a job failure or the ready message.
void FullStationLayout::refreshReadout()
{
    if (m_model.capture().isRecording()) {
        m_elapsed->setText(m_model.elapsedText());
        m_readout->setCurrentWidget(m_elapsed);
    } else {
        // Failed jobs show as a failure, in place of the ready message, until they succeed.
        const std::optional<QString> failure = m_jobs.failureNotice();
        static_cast<FittingLabel *>(m_ready)->setLine(failure.value_or(CameraStationModel::systemReadyMessage(m_model.defaults())));
        // The colour is set on each pass, so green returns once the failure notice is gone.
        m_ready->setStyleSheet(failure ? QStringLiteral("color: #ff3b30;") : QStringLiteral("color: #28cd41;"));
        m_readout->setCurrentWidget(m_ready);
    }
}

// Updates both lines from the model and the jobs. A line is hidden when it has nothing to show,
// and showsStatusLine decides that for the status from its text and the ready message.
void FullStationLayout::refreshStatusLines()
{
    const QString status = m_model.statusText();
    auto *statusLine = static_cast<MiddleElidedLabel *>(m_statusLine);
    statusLine->setLine(status);
    statusLine->setVisible(showsStatusLine(status, CameraStationModel::systemReadyMessage(m_model.defaults())));
    const std::optional<QString> jobsLine = m_jobs.statusLine();
    static_cast<MiddleElidedLabel *>(m_jobsLine)->setLine(jobsLine.value_or(QString()));
    m_jobsLine->setVisible(jobsLine.has_value());
    // An empty style sheet takes the red away and lets the muted palette colour set in buildPanel
    // show again.
    m_jobsLine->setStyleSheet(m_jobs.failureNotice() ? QStringLiteral("color: #ff3b30; font-weight: bold;") : QString());
}

void FullStationLayout::refreshAspect()
{
    const double aspect = previewRatio(m_model.capture().applied());
    if (aspect == m_aspect)
        return;
    m_aspect = aspect;
    static_cast<AspectFitBox *>(m_pictureBox)->setAspect(aspect);
    // videoSlotChanged carries the ratio as well as the size. Forgetting the last size makes
    // reportSlot emit although the area itself has not changed.
    m_reportedSlot = QSize();
    reportSlot();
}

// Only observes: the event goes on to its widget in the usual way. On a resize the mini picture is
// placed first, so that the rectangle reported afterwards is the new one.
bool FullStationLayout::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_videoArea) {
        switch (event->type()) {
        case QEvent::Show:
        case QEvent::Resize:
            if (m_miniPicture)
                placeMiniPicture(std::chrono::milliseconds(0));
            reportSlot();
            reportRect();
            break;
        // Moving the area shifts the picture within the window, though neither the box nor the
        // picture gets a move event of its own.
        case QEvent::Move:
            reportRect();
            break;
        default:
            break;
        }
    } else if (event->type() == QEvent::Move || event->type() == QEvent::Resize) {
        // The picture moves inside the area too: fitted, or placed in the mini class.
        reportRect();
    }
    return QWidget::eventFilter(watched, event);
}

// A 100 x 60 picture aligned bottom right in a 300 x 200 area at (6, 6) lands at (206, 146). In a
// right-to-left layout a right alignment that is not absolute is mirrored, giving x 6.
QRect FullStationLayout::miniPictureRect(const QRect &contents, const MiniPicture &picture, Qt::LayoutDirection direction)
{
    return QStyle::alignedRect(direction, picture.alignment, picture.size, contents);
}

// Takes the picture out of the area's layout and places it by hand, or with no value hands it back
// to the layout. An equal value changes nothing and leaves a running move alone.
void FullStationLayout::setMiniPicture(const std::optional<MiniPicture> &picture, std::chrono::milliseconds animation)
{
    if (picture == m_miniPicture)
        return;
    m_miniPicture = picture;
    QLayout *area = m_videoArea->layout();
    if (!picture) {
        // A move still running would go on setting the box's geometry against the layout.
        delete m_pictureMove.data();
        area->setEnabled(true);
        // The layout may take its last arrangement as still valid; invalidating it makes activate
        // fit the picture to the area again at once.
        area->invalidate();
        area->activate();
        return;
    }
    // The area's layout would fit the picture to the whole area again at its next turn.
    area->setEnabled(false);
    placeMiniPicture(animation);
}

// Needs m_miniPicture to be set, as it is read without a check; the callers see to that. Any
// earlier move is ended first, so two animations never pull at the box together.
void FullStationLayout::placeMiniPicture(std::chrono::milliseconds animation)
{
    delete m_pictureMove.data();
    const QRect contents = m_videoArea->rect().marginsRemoved(m_videoArea->layout()->contentsMargins());
    const QRect target = miniPictureRect(contents, *m_miniPicture, layoutDirection());
    // There is nothing to animate without a duration, while the box is hidden, or when it has no
    // size to start from.
    if (animation.count() <= 0 || !m_pictureBox->isVisible() || m_pictureBox->geometry().isEmpty()) {
        m_pictureBox->setGeometry(target);
        return;
    }
    auto *move = new QVariantAnimation(this);
    move->setDuration(int(animation.count()));
    move->setEasingCurve(QEasingCurve::OutCubic);
    // Starting from the present geometry lets a move that was cut short go on from where the
    // picture stands.
    move->setStartValue(m_pictureBox->geometry());
    move->setEndValue(target);
    connect(move, &QVariantAnimation::valueChanged, m_pictureBox, [box = m_pictureBox](const QVariant &value) {
        box->setGeometry(value.toRect());
    });
    m_pictureMove = move;
    // The animation deletes itself when it ends, so m_pictureMove must not be treated as the owner
    // of a lasting object.
    move->start(QAbstractAnimation::DeleteWhenStopped);
}

// While the area is hidden nothing is sent or remembered, so the size is still new when the Show
// event calls this again.
void FullStationLayout::reportSlot()
{
    const QSize slot = m_videoArea->contentsRect().size();
    if (slot == m_reportedSlot || !m_videoArea->isVisible())
        return;
    // Stored before the signal goes out, so a receiver that resizes the window and causes another
    // report is compared with this size, not the old one.
    m_reportedSlot = slot;
    Q_EMIT videoSlotChanged(slot, m_aspect);
}

// Reports the live picture's rectangle in the coordinates of its window, and like reportSlot stays
// silent while hidden or when nothing has changed.
void FullStationLayout::reportRect()
{
    if (!m_videoArea->isVisible())
        return;
    const QRect rect(m_livePicture->mapTo(window(), QPoint(0, 0)), m_livePicture->size());
    if (rect == m_reportedRect)
        return;
    m_reportedRect = rect;
    Q_EMIT videoRectChanged(rect);
}

} // namespace quil
