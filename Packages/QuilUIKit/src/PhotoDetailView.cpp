#include "QuilUIKit/PhotoDetailView.h"

#include <QuilPlatform/ReduceMotion.h>

#include <QDialog>
#include <QFrame>
#include <QGestureEvent>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QNativeGestureEvent>
#include <QPainter>
#include <QPinchGesture>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <climits>
#include <cmath>

namespace quil {

namespace {

QString mediumDateTime(const QDateTime &when)
{
    // The locale's long date and time, shortened to a medium form: abbreviated
    // month, no weekday, no time zone.
    const QLocale locale;
    QString date = locale.dateFormat(QLocale::LongFormat);
    date.remove(QRegularExpression(QStringLiteral("d{4}[,.]?\\s*")));
    date.replace(QStringLiteral("MMMM"), QStringLiteral("MMM"));
    QString time = locale.timeFormat(QLocale::LongFormat);
    time.remove(QRegularExpression(QStringLiteral("\\s*t+")));
    return locale.toString(when, date.trimmed() + QStringLiteral(", ") + time.trimmed());
}

QColor secondary(const QWidget *widget)
{
    QColor color = widget->palette().color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

} // namespace

// The black area holding the picture; turns mouse drags, double-clicks and
// pinches into the view's gestures.
class PhotoDetailView::PictureArea : public QWidget {
public:
    explicit PictureArea(PhotoDetailView *view)
        : QWidget(view)
        , m_view(view)
    {
        setObjectName(QStringLiteral("pictureArea"));
        setAutoFillBackground(true);
        QPalette p = palette();
        p.setColor(QPalette::Window, Qt::black);
        setPalette(p);
        grabGesture(Qt::PinchGesture);
        setAttribute(Qt::WA_AcceptTouchEvents);
    }

protected:
    bool event(QEvent *event) override
    {
        if (event->type() == QEvent::NativeGesture) {
            auto *gesture = static_cast<QNativeGestureEvent *>(event);
            if (gesture->gestureType() == Qt::BeginNativeGesture) {
                m_pinch = 1;
            } else if (gesture->gestureType() == Qt::ZoomNativeGesture) {
                m_pinch *= 1 + gesture->value();
                m_view->pinchChanged(m_pinch);
            } else if (gesture->gestureType() == Qt::EndNativeGesture) {
                m_view->pinchEnded();
            }
            return true;
        }
        if (event->type() == QEvent::Gesture) {
            auto *gestures = static_cast<QGestureEvent *>(event);
            if (auto *pinch = static_cast<QPinchGesture *>(gestures->gesture(Qt::PinchGesture))) {
                m_view->pinchChanged(pinch->totalScaleFactor());
                if (pinch->state() == Qt::GestureFinished || pinch->state() == Qt::GestureCanceled)
                    m_view->pinchEnded();
                return true;
            }
        }
        return QWidget::event(event);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_press = event->position();
        m_dragging = false;
        event->accept();
    }
    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!(event->buttons() & Qt::LeftButton))
            return;
        const QPointF delta = event->position() - m_press;
        if (!m_dragging && std::hypot(delta.x(), delta.y()) >= 10)
            m_dragging = true;
        if (m_dragging)
            m_view->panChanged(delta);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPointF delta = event->position() - m_press;
        if (m_dragging)
            m_view->panEnded();
        if (std::hypot(delta.x(), delta.y()) >= 50)
            m_view->swipeEnded(delta);
        m_dragging = false;
    }
    void mouseDoubleClickEvent(QMouseEvent *event) override
    {
        m_view->toggleZoom();
        event->accept();
    }
    void resizeEvent(QResizeEvent *event) override
    {
        QWidget::resizeEvent(event);
        m_view->layoutPicture();
    }

private:
    PhotoDetailView *m_view;
    QPointF m_press;
    bool m_dragging = false;
    double m_pinch = 1;
};

// The information drawer: a handle and the facts; a click flips it, a drag of
// more than 40 points in the right direction too.
class PhotoDetailView::Drawer : public QWidget {
public:
    explicit Drawer(PhotoDetailView *view)
        : QWidget(view)
        , m_view(view)
    {
        setObjectName(QStringLiteral("infoDrawer"));
        setAutoFillBackground(true);
        auto *layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 8 + 5 + 6, 0, 0);
        layout->setSpacing(0);
        m_scroll = new QScrollArea(this);
        m_scroll->setObjectName(QStringLiteral("infoScroll"));
        m_scroll->setFrameShape(QFrame::NoFrame);
        m_scroll->setWidgetResizable(true);
        m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        m_scroll->viewport()->setAutoFillBackground(false);
        layout->addWidget(m_scroll);
    }
    QScrollArea *scroll() const { return m_scroll; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        QColor handle = secondary(this);
        handle.setAlphaF(0.5f * handle.alphaF());
        painter.setBrush(handle);
        painter.drawRoundedRect(QRectF((width() - 36) / 2.0, 8, 36, 5), 2.5, 2.5);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        m_press = event->position();
        event->accept();
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        const QPointF delta = event->position() - m_press;
        if (std::hypot(delta.x(), delta.y()) >= 10)
            m_view->drawerDragEnded(delta.y());
        else
            m_view->setDrawerExpanded(!m_view->drawerExpanded());
    }

private:
    PhotoDetailView *m_view;
    QScrollArea *m_scroll = nullptr;
    QPointF m_press;
};

PhotoDetailView::PhotoDetailView(Item item, bool drawerExpanded, QWidget *preview, QWidget *parent)
    : QWidget(parent)
    , m_item(std::move(item))
    , m_drawerExpanded(drawerExpanded)
{
    setObjectName(QStringLiteral("photoDetailView"));
    setFocusPolicy(Qt::StrongFocus);
    setMinimumSize(420, 480);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *header = new QWidget(this);
    header->setObjectName(QStringLiteral("detailHeader"));
    header->setAutoFillBackground(true);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(16, 10, 16, 10);
    // A 44-point chevron button, clickable over its whole square; the keys stay with the view.
    const auto pageButton = [&](const QString &name, Qt::ArrowType arrow, void (PhotoDetailView::*action)()) {
        auto *button = new QToolButton(header);
        button->setObjectName(name);
        button->setArrowType(arrow);
        button->setAutoRaise(true);
        button->setFixedSize(44, 44);
        button->setFocusPolicy(Qt::NoFocus);
        connect(button, &QToolButton::clicked, this, action);
        return button;
    };
    m_previous = pageButton(QStringLiteral("previousButton"), Qt::LeftArrow, &PhotoDetailView::showPrevious);
    m_counter = new QLabel(header);
    m_counter->setObjectName(QStringLiteral("counter"));
    m_next = pageButton(QStringLiteral("nextButton"), Qt::RightArrow, &PhotoDetailView::showNext);
    m_done = new QPushButton(tr("Done"), header);
    m_done->setObjectName(QStringLiteral("doneButton"));
    m_done->setFocusPolicy(Qt::NoFocus);
    connect(m_done, &QPushButton::clicked, this, &PhotoDetailView::dismiss);
    row->addWidget(m_previous);
    row->addWidget(m_counter);
    row->addWidget(m_next);
    row->addStretch(1);
    row->addWidget(m_done);
    layout->addWidget(header);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    layout->addWidget(divider);

    m_picture = new PictureArea(this);
    layout->addWidget(m_picture, 1);
    m_resetZoom = new QToolButton(m_picture);
    m_resetZoom->setObjectName(QStringLiteral("resetZoomButton"));
    m_resetZoom->setText(QStringLiteral("↺"));
    m_resetZoom->setFixedSize(40, 40);
    m_resetZoom->setStyleSheet(QStringLiteral(
        "QToolButton { color: white; background: rgba(0,0,0,153); border-radius: 20px; font-size: 18px; }"));
    m_resetZoom->hide();
    connect(m_resetZoom, &QToolButton::clicked, this, &PhotoDetailView::resetZoom);
    m_rawBadge = new QLabel(tr("RAW"), m_picture);
    m_rawBadge->setObjectName(QStringLiteral("rawBadge"));
    m_rawBadge->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_rawBadge->setStyleSheet(QStringLiteral(
        "QLabel { color: white; background: rgb(255,149,0); font-weight: bold; font-size: 9px;"
        " padding: 4px 8px; border-radius: 9px; }"));

    m_drawer = new Drawer(this);
    m_drawer->setFixedHeight(int(drawerHeight()));
    layout->addWidget(m_drawer);
    m_rows = new QWidget;
    m_rows->setObjectName(QStringLiteral("infoRows"));
    m_drawer->scroll()->setWidget(m_rows);

    // The zoom eases like the default animation; a page slides in over 0.28 s.
    m_zoomAnimation.setDuration(350);
    m_zoomAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    m_zoomAnimation.setStartValue(0.0);
    m_zoomAnimation.setEndValue(1.0);
    connect(&m_zoomAnimation, &QVariantAnimation::valueChanged, this, [this](const QVariant &value) {
        const double t = value.toDouble();
        m_shownScale = m_fromScale + (m_scale - m_fromScale) * t;
        m_shownOffset = m_fromOffset + (m_offset - m_fromOffset) * t;
        layoutPicture();
    });
    m_pageAnimation.setDuration(280);
    m_pageAnimation.setEasingCurve(QEasingCurve::InOutQuad);
    m_pageAnimation.setStartValue(0.0);
    m_pageAnimation.setEndValue(1.0);
    connect(&m_pageAnimation, &QVariantAnimation::valueChanged, this, [this] { layoutPicture(); });
    connect(&m_pageAnimation, &QVariantAnimation::finished, this, [this] {
        if (m_outgoing)
            m_outgoing->deleteLater();
        if (m_preview)
            m_preview->setGraphicsEffect(nullptr);
        layoutPicture();
    });
    // A spring of 0.25 s with a little give.
    m_drawerAnimation.setDuration(250);
    m_drawerAnimation.setEasingCurve(QEasingCurve::OutCubic);
    connect(&m_drawerAnimation, &QVariantAnimation::valueChanged, this,
            [this](const QVariant &value) { m_drawer->setFixedHeight(value.toInt()); });

    adoptPreview(preview);
    updateHeader();
    rebuildRows();
    layoutPicture();
}

PhotoDetailView::~PhotoDetailView() = default;

void PhotoDetailView::adoptPreview(QWidget *preview)
{
    m_preview = preview;
    if (!m_preview)
        return;
    // Below the reset button and the badge; the picture area takes its clicks and gestures.
    m_preview->setParent(m_picture);
    m_preview->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_preview->lower();
    m_preview->show();
}

void PhotoDetailView::setItem(Item item, QWidget *preview)
{
    const bool paged = item.currentIndex != m_item.currentIndex;
    m_item = std::move(item);
    if (preview != m_preview) {
        const bool slide = paged && m_preview && !ReduceMotion::shared().isOn() && isVisible();
        if (slide) {
            if (m_outgoing)
                delete m_outgoing;
            m_outgoing = m_preview;
            auto *fadeOut = new QGraphicsOpacityEffect(m_outgoing);
            m_outgoing->setGraphicsEffect(fadeOut);
            connect(&m_pageAnimation, &QVariantAnimation::valueChanged, fadeOut,
                    [fadeOut](const QVariant &t) { fadeOut->setOpacity(1 - t.toDouble()); });
        } else if (m_preview) {
            delete m_preview;
        }
        adoptPreview(preview);
        if (m_preview) {
            if (slide) {
                auto *fadeIn = new QGraphicsOpacityEffect(m_preview);
                fadeIn->setOpacity(0);
                m_preview->setGraphicsEffect(fadeIn);
                connect(&m_pageAnimation, &QVariantAnimation::valueChanged, fadeIn,
                        [fadeIn](const QVariant &t) { fadeIn->setOpacity(t.toDouble()); });
                m_pageAnimation.stop();
                m_pageAnimation.start();
            }
        }
    }
    if (paged)
        resetZoom();
    updateHeader();
    rebuildRows();
    layoutPicture();
}

double PhotoDetailView::drawerHeight() const
{
    return m_drawerExpanded ? kDrawerExpandedHeight : kDrawerCollapsedHeight;
}

QString PhotoDetailView::counterText() const
{
    return tr("%1 of %2").arg(m_item.displayNumber.value_or(m_item.currentIndex + 1)).arg(m_item.totalCount);
}

void PhotoDetailView::updateHeader()
{
    const bool paging = m_item.totalCount > 0;
    m_previous->setVisible(paging);
    m_counter->setVisible(paging);
    m_next->setVisible(paging);
    m_previous->setEnabled(m_item.canGoPrevious);
    m_next->setEnabled(m_item.canGoNext);
    m_counter->setText(counterText());
}

void PhotoDetailView::showPrevious()
{
    m_goingForward = false;
    // A copy: the caller answers with setItem(), which replaces the action while it runs.
    if (const std::function<void()> previous = m_item.onPrevious)
        previous();
}

void PhotoDetailView::showNext()
{
    m_goingForward = true;
    if (const std::function<void()> next = m_item.onNext)
        next();
}

void PhotoDetailView::animateZoomTo(double scale, QPointF offset)
{
    m_scale = scale;
    m_offset = offset;
    m_zoomAnimation.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_shownScale = m_scale;
        m_shownOffset = m_offset;
        layoutPicture();
        return;
    }
    m_fromScale = m_shownScale;
    m_fromOffset = m_shownOffset;
    m_zoomAnimation.start();
}

void PhotoDetailView::resetZoom()
{
    m_lastScale = 1;
    m_lastOffset = {};
    animateZoomTo(1, {});
}

void PhotoDetailView::toggleZoom()
{
    if (m_scale > 1) {
        resetZoom();
        return;
    }
    m_lastScale = 3;
    animateZoomTo(3, m_offset);
}

void PhotoDetailView::pinchChanged(double magnification)
{
    m_zoomAnimation.stop();
    m_scale = m_lastScale * magnification;
    m_shownScale = m_scale;
    layoutPicture();
}

void PhotoDetailView::pinchEnded()
{
    m_lastScale = m_scale;
    if (m_scale < 1)
        resetZoom();
}

void PhotoDetailView::panChanged(QPointF translation)
{
    if (m_scale <= 1)
        return;
    m_zoomAnimation.stop();
    m_offset = m_lastOffset + translation;
    m_shownOffset = m_offset;
    m_shownScale = m_scale;
    layoutPicture();
}

void PhotoDetailView::panEnded()
{
    m_lastOffset = m_offset;
}

void PhotoDetailView::swipeEnded(QPointF translation)
{
    if (m_scale > 1)
        return;
    if (std::abs(translation.x()) <= std::abs(translation.y()))
        return;
    if (translation.x() < 0 && m_item.canGoNext)
        showNext();
    else if (translation.x() > 0 && m_item.canGoPrevious)
        showPrevious();
}

void PhotoDetailView::setDrawerExpanded(bool expanded)
{
    if (m_drawerExpanded == expanded)
        return;
    m_drawerExpanded = expanded;
    m_drawer->scroll()->setVisible(expanded);
    m_drawerAnimation.stop();
    if (ReduceMotion::shared().isOn() || !isVisible()) {
        m_drawer->setFixedHeight(int(drawerHeight()));
        return;
    }
    m_drawerAnimation.setStartValue(m_drawer->height());
    m_drawerAnimation.setEndValue(int(drawerHeight()));
    m_drawerAnimation.start();
}

void PhotoDetailView::drawerDragEnded(double dy)
{
    if (m_drawerExpanded && dy > 40)
        setDrawerExpanded(false);
    else if (!m_drawerExpanded && dy < -40)
        setDrawerExpanded(true);
}

QSizeF PhotoDetailView::fittedImageSize(const UnifiedPhotoInfo &info, QSizeF available)
{
    if (info.dimensions && info.dimensions->width >= 1 && info.dimensions->height >= 1 && available.width() > 0
        && available.height() > 0) {
        const double s = std::min(available.width() / info.dimensions->width,
                                  available.height() / info.dimensions->height);
        return {info.dimensions->width * s, info.dimensions->height * s};
    }
    return available;
}

QPointF PhotoDetailView::fittedImageOrigin(const UnifiedPhotoInfo &info, QSizeF areaSize)
{
    const QSizeF available(std::max(areaSize.width() - 2 * kPictureMargin, 0.0),
                           std::max(areaSize.height() - 2 * kPictureMargin, 0.0));
    const QSizeF fitted = fittedImageSize(info, available);
    return {(available.width() - fitted.width()) / 2 + kPictureMargin,
            (available.height() - fitted.height()) / 2 + kPictureMargin};
}

void PhotoDetailView::layoutPicture()
{
    const QSizeF area = m_picture->size();
    const QSizeF available(std::max(area.width() - 2 * kPictureMargin, 0.0),
                           std::max(area.height() - 2 * kPictureMargin, 0.0));
    const QSizeF size = available * m_shownScale;
    const QPointF centre(area.width() / 2 + m_shownOffset.x(), area.height() / 2 + m_shownOffset.y());
    QRectF frame(centre.x() - size.width() / 2, centre.y() - size.height() / 2, size.width(), size.height());
    const bool sliding = m_pageAnimation.state() == QAbstractAnimation::Running;
    const double t = sliding ? m_pageAnimation.currentValue().toDouble() : 1.0;
    const double direction = m_goingForward ? 1 : -1;
    if (m_preview)
        m_preview->setGeometry(frame.translated(direction * (1 - t) * area.width(), 0).toRect());
    if (m_outgoing)
        m_outgoing->setGeometry(frame.translated(-direction * t * area.width(), 0).toRect());

    m_resetZoom->setVisible(m_scale > 1);
    m_resetZoom->move(int(area.width() - 12 - m_resetZoom->width()), int(area.height() - 12 - m_resetZoom->height()));
    m_resetZoom->raise();
    m_rawBadge->setVisible(m_item.info.isRaw);
    m_rawBadge->adjustSize();
    m_rawBadge->move((fittedImageOrigin(m_item.info, area) + QPointF(8, 8)).toPoint());
    m_rawBadge->raise();
}

std::optional<QString> PhotoDetailView::durationText(double seconds)
{
    const double whole = std::round(seconds);
    if (!std::isfinite(whole) || std::abs(whole) > double(INT_MAX))
        return std::nullopt;
    const int total = int(whole);
    return QString::asprintf("%d:%02d", total / 60, total % 60);
}

QList<PhotoDetailView::InfoRow> PhotoDetailView::infoRows(const UnifiedPhotoInfo &info)
{
    const QLocale locale;
    QList<InfoRow> rows;
    rows.append({QStringLiteral("Name"), info.title});
    if (info.subtitle && !info.subtitle->isEmpty() && *info.subtitle != info.title)
        rows.append({QStringLiteral("Original"), *info.subtitle});
    if (info.dimensions && info.dimensions->width >= 1 && info.dimensions->height >= 1)
        rows.append({QStringLiteral("Dimensions"),
                     QStringLiteral("%1 × %2 px").arg(info.dimensions->width).arg(info.dimensions->height)});
    if (info.fileSize && *info.fileSize >= 1)
        rows.append({QStringLiteral("File size"), locale.formattedDataSize(*info.fileSize, 1, QLocale::DataSizeSIFormat)
                                                      + QStringLiteral(" (") + locale.toString(*info.fileSize)
                                                      + QStringLiteral(" bytes)")});
    if (info.fileType && !info.fileType->isEmpty())
        rows.append({QStringLiteral("Type"), *info.fileType});
    if (info.capturedDate)
        rows.append({QStringLiteral("Date captured"), mediumDateTime(*info.capturedDate)});
    if (info.modifiedDate)
        rows.append({QStringLiteral("Date modified"), mediumDateTime(*info.modifiedDate)});
    if (info.duration && *info.duration > 0) {
        if (const std::optional<QString> text = durationText(*info.duration))
            rows.append({QStringLiteral("Duration"), *text});
    }
    for (const UnifiedPhotoInfo::Row &row : info.extraRows)
        rows.append({row.label, row.value});
    const auto section = [&](const QString &title, const QList<UnifiedPhotoInfo::Row> &list) {
        if (list.isEmpty())
            return;
        rows.append({title, {}, true, false});
        for (const UnifiedPhotoInfo::Row &row : list)
            rows.append({row.label, row.value, false, true});
    };
    section(tr("compositeMetaData"), info.compositeRows);
    section(tr("colorSettings"), info.colorRows);
    return rows;
}

void PhotoDetailView::rebuildRows()
{
    delete m_rows->layout();
    qDeleteAll(m_rows->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    auto *layout = new QVBoxLayout(m_rows);
    layout->setContentsMargins(16, 0, 16, 8);
    layout->setSpacing(8);
    QFont small = font();
    small.setPointSizeF(std::max(8.0, font().pointSizeF() - 2));
    for (const InfoRow &info : infoRows(m_item.info)) {
        if (info.sectionTitle) {
            auto *title = new QLabel(info.label, m_rows);
            QFont medium = small;
            medium.setWeight(QFont::Medium);
            title->setFont(medium);
            title->setContentsMargins(0, 4, 0, 0);
            layout->addWidget(title);
            continue;
        }
        auto *row = new QWidget(m_rows);
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(info.indented ? 16 : 0, 0, 0, 0);
        auto *label = new QLabel(info.label, row);
        label->setFont(small);
        label->setFixedWidth(110);
        label->setTextFormat(Qt::PlainText);
        QPalette faded = label->palette();
        faded.setColor(QPalette::WindowText, secondary(this));
        label->setPalette(faded);
        auto *value = new QLabel(info.value, row);
        value->setFont(small);
        value->setTextFormat(Qt::PlainText);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setWordWrap(true);
        line->addWidget(label, 0, Qt::AlignTop);
        line->addWidget(value, 1, Qt::AlignTop);
        layout->addWidget(row);
    }
    layout->addStretch(1);
    m_drawer->scroll()->setVisible(m_drawerExpanded);
}

void PhotoDetailView::dismiss()
{
    Q_EMIT dismissRequested();
    if (auto *dialog = qobject_cast<QDialog *>(window()))
        dialog->reject();
}

void PhotoDetailView::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Left:
        if (m_item.canGoPrevious) {
            showPrevious();
            return;
        }
        break;
    case Qt::Key_Right:
        if (m_item.canGoNext) {
            showNext();
            return;
        }
        break;
    case Qt::Key_Escape:
        dismiss();
        return;
    default:
        break;
    }
    // Not ours: passed on to the rest of the window.
    event->ignore();
}

void PhotoDetailView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    setFocus();
    if (m_windowPrepared)
        return;
    m_windowPrepared = true;
    // Once the view is in its window (one turn later): a resizable window of
    // its own that takes the keyboard.
    QTimer::singleShot(0, this, [this] {
        QWidget *host = window();
        if (!host || host == this || !host->isWindow())
            return;
        host->setMinimumSize(host->minimumSizeHint().expandedTo(minimumSize()));
        host->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        if (auto *dialog = qobject_cast<QDialog *>(host))
            dialog->setSizeGripEnabled(true);
        host->activateWindow();
    });
}

} // namespace quil
