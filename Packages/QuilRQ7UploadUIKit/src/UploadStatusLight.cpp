/*
 * Shows the state of an upload queue as a small coloured disc with count bubbles, and opens a
 * popover with details and buttons when it is clicked or activated by key. A new status enters
 * through setStatus(), which redraws the disc, logs notable changes, starts or stops the periodic
 * refresh and rebuilds an open popover. The static functions at the end hold the rules: they turn
 * a Status into colour, texts, counts and buttons without touching the widget. m_onScreen and
 * m_popover are the shared state that decides whether refreshing, logging and rebuilding happen at
 * all.
 */
#include "QuilRQ7UploadUIKit/UploadStatusLight.h"

#include "QuilRQ7UploadUIKit/FolderAccessCheck.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/WindowGeometry.h>
#include <QuilPlatform/Workspace.h>

#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

namespace {

const QString kDash = QStringLiteral(" \u2014 ");

// Uses the digit grouping of the default locale, for text on screen. The log summary uses
// QString::number() instead, so its counts carry no separators.
QString grouped(qint64 number)
{
    return QLocale().toString(number);
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QFont scaledFont(const QFont &base, double factor, QFont::Weight weight = QFont::Normal)
{
    QFont font = base;
    // A font sized in pixels reports a point size of -1; it keeps its size and takes only the
    // weight.
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() * factor);
    font.setWeight(weight);
    return font;
}

// The label is made without a parent. It is owned once a layout that belongs to a widget takes it
// in, so the caller must add it to one.
QLabel *wrappingLabel(const QString &text, const QFont &font, const QColor &color, const QString &name)
{
    auto *label = new QLabel(text);
    label->setObjectName(name);
    label->setWordWrap(true);
    label->setFont(font);
    // File names, reasons and problem texts come in from outside this class; as plain text, a "<"
    // in them is shown and not read as markup.
    label->setTextFormat(Qt::PlainText);
    // An invalid colour, passed as {}, leaves the label with the normal text colour.
    if (color.isValid()) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, color);
        label->setPalette(palette);
    }
    return label;
}

// A symbol beside a text, as one line of the popover.
QWidget *symbolLine(const QString &symbol, QLabel *text, int side)
{
    auto *line = new QWidget;
    auto *layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    auto *icon = new QLabel;
    icon->setPixmap(SystemImage::icon(symbol).pixmap(side, side));
    icon->setAlignment(Qt::AlignTop);
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(text, 1);
    return line;
}

QPushButton *capsuleButton(const QString &title, const QString &symbol, const QString &name, bool prominent)
{
    auto *button = new QPushButton(SystemImage::icon(symbol), title);
    button->setObjectName(name);
    button->setAutoDefault(false);
    button->setDefault(prominent);
    button->setMinimumHeight(28);
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

} // namespace

UploadStatusLight::UploadStatusLight(Options options, Status status, QWidget *parent)
    : QWidget(parent)
    , m_options(std::move(options))
    , m_status(std::move(status))
{
    setObjectName(QStringLiteral("uploadStatusLight"));
    // The clock is settled before the folder check is made, because the check is handed the same
    // one.
    if (!m_options.clock)
        m_options.clock = &Clock::system();
    // A check passed in by the host stays the host's to delete; one made here is a child of this
    // widget.
    m_check = m_options.folderCheck;
    if (!m_check) {
        FolderAccessCheck::Options checkOptions;
        checkOptions.clock = m_options.clock;
        m_check = new FolderAccessCheck(checkOptions, this);
    }
    // Answers arrive later, perhaps after the popover was closed or the folder changed. One that
    // no longer matches the current folder is ignored.
    connect(m_check, &FolderAccessCheck::answered, this, [this](const QString &folder) {
        if (m_popover && m_options.queueFolder == folder)
            buildPopover();
    });

    m_light = new StatusLight(m_options.systemImage, lightState(m_status, m_options.rules), m_options.diameter, this);
    m_light->setObjectName(QStringLiteral("uploadStatusLightDisc"));
    // Clicks on the disc pass through to this widget, whose mousePressEvent() opens the popover.
    m_light->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_light->setFill(m_options.fill);
    m_light->setReadyTint(m_options.readyTint);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_light);
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    applyStatus();
}

UploadStatusLight::~UploadStatusLight()
{
    // Cancelled first, so that the refresh loop does not go on using this object once it is gone.
    m_refreshing.cancel();
    if (m_popover) {
        // Deleting a popover that is still showing hides it first. With the filter in place,
        // eventFilter() would then schedule a second deletion and emit showsDetailChanged() in the
        // middle of destruction.
        m_popover->removeEventFilter(this);
        delete m_popover;
    }
}

void UploadStatusLight::setStatus(const Status &status)
{
    if (m_status == status)
        return;
    // The old status is kept for logChanges(), which compares the two. Changes are logged only
    // while the light was on screen and stays drawn; a light that is just appearing is logged by
    // appear(), so the two don't report the same step twice.
    const Status before = m_status;
    m_status = status;
    applyStatus();
    if (m_onScreen && isDrawn(m_status))
        logChanges(before);
    // This may close the popover, which clears m_popover at once through eventFilter(). The test
    // below therefore has to come after it.
    updatePresence();
    if (m_popover)
        buildPopover();
}

void UploadStatusLight::setSessionCount(qint64 count)
{
    if (m_sessionCount == count)
        return;
    // The count itself is not displayed here; a new value only asks for an early refresh, and only
    // while the light is on screen.
    m_sessionCount = count;
    if (m_onScreen && m_options.refresh)
        m_options.refresh();
}

void UploadStatusLight::setQueueFolder(const std::optional<QString> &folder)
{
    if (m_options.queueFolder == folder)
        return;
    m_options.queueFolder = folder;
    if (m_popover)
        buildPopover();
}

void UploadStatusLight::applyStatus()
{
    const Rules rules = m_options.rules;
    m_light->setState(lightState(m_status, rules));
    const Bubbles counts = bubbles(m_status, rules);
    m_light->setBadge(counts.badge);
    m_light->setAlert(counts.alert);
    const QString help = helpText(m_status, rules, m_options.name);
    setToolTip(help);
    setAccessibleName(help);
    const bool drawn = isDrawn(m_status);
    // The two values are equal exactly when the disc is in the wrong state, for example hidden
    // while it should be drawn. isHidden() looks at the disc's own flag, whereas isVisible() would
    // also be false whenever a parent window is hidden, and drawnChanged() would then be emitted
    // without a change.
    if (m_light->isHidden() == drawn) {
        m_light->setVisible(drawn);
        Q_EMIT drawnChanged(drawn);
    }
}

void UploadStatusLight::updatePresence()
{
    // This widget can be visible while its disc is not drawn, so both conditions count. Only a
    // change of the combined value has an effect; repeated calls do nothing.
    const bool onScreen = isVisible() && isDrawn(m_status);
    if (onScreen == m_onScreen)
        return;
    // Stored before appear() runs: its refresh callback may call setStatus() straight away, and
    // that nested call must find the light already on screen or it would start appear() again.
    m_onScreen = onScreen;
    if (onScreen) {
        appear();
    } else {
        m_refreshing.cancel();
        closeDetail();
    }
}

void UploadStatusLight::appear()
{
    // The first refresh runs at once and the loop sleeps before each further one, so the status is
    // not a full period old when the light appears. Without a refresh callback no loop is started
    // and the host has to push changes itself.
    if (m_options.refresh) {
        m_options.refresh();
        m_refreshing.start([this](CancelToken token) { return refreshEvery(std::move(token)); });
    }
    const StatusLight::State state = lightState(m_status, m_options.rules);
    info(m_options.name + QStringLiteral(" upload light ") + stateName(state) + kDash + summary(m_status));
    if (m_status.sourceFolderProblem)
        error(m_options.name + QStringLiteral(" upload light: can't read the upload folder") + kDash
              + *m_status.sourceFolderProblem);
    logStuckPhotos();
}

QCoro::Task<> UploadStatusLight::refreshEvery(CancelToken token)
{
    for (;;) {
        co_await m_options.clock->sleep(kRefreshPeriod, token);
        // The token is tested before any member is used after the wait. The destructor cancels it,
        // so a loop that resumes afterwards must end without touching this object.
        if (token.isCancelled())
            co_return;
        if (m_options.refresh)
            m_options.refresh();
    }
}

void UploadStatusLight::logChanges(const Status &before)
{
    const Rules rules = m_options.rules;
    const StatusLight::State was = lightState(before, rules);
    const StatusLight::State now = lightState(m_status, rules);
    // Ordinary work stays out of the log: Ready to Busy and back writes nothing, while Busy to
    // Problem and Problem to Ready are both logged, so the log shows when trouble began and ended.
    const auto loud = [](StatusLight::State state) {
        return state == StatusLight::State::Problem || state == StatusLight::State::Attention;
    };
    if (was != now && (loud(was) || loud(now)))
        info(m_options.name + QStringLiteral(" upload light ") + stateName(now) + kDash + summary(m_status));

    // A problem whose text has changed is logged as a new error; the same text again is not.
    if (m_status.sourceFolderProblem && m_status.sourceFolderProblem != before.sourceFolderProblem)
        error(m_options.name + QStringLiteral(" upload light: can't read the upload folder") + kDash
              + *m_status.sourceFolderProblem);
    else if (!m_status.sourceFolderProblem && before.sourceFolderProblem)
        info(m_options.name + QStringLiteral(" upload light: upload folder readable again"));

    // Only the number is compared. If one stuck photo is replaced by another between two statuses,
    // nothing is logged.
    if (stuckPhotos(before).size() != stuckPhotos(m_status).size())
        logStuckPhotos();
}

void UploadStatusLight::logStuckPhotos()
{
    const QList<Skipped> stuck = stuckPhotos(m_status);
    const int count = int(stuck.size());
    // The last logged count is remembered across appearances, so hiding and showing the light does
    // not repeat the same message.
    if (count == m_loggedStuckPhotos)
        return;
    m_loggedStuckPhotos = count;
    if (count == 0) {
        info(m_options.name + QStringLiteral(" upload light: no photos held back for a missing sidecar"));
        return;
    }
    QStringList names;
    for (int i = 0; i < std::min(count, 3); ++i)
        names << fileName(stuck[i].path);
    // At most three names are listed: 3 photos give three names, 5 give three names and an
    // ellipsis. The three values are filled in by one arg() call, so a "%1" inside a file name is
    // not taken for a placeholder. The name of the light is joined on afterwards for the same
    // effect.
    error(m_options.name + QStringLiteral(" upload light: %1 photo(s) NOT QUEUED \u2014 missing .plist sidecar (%2%3)")
                               .arg(QString::number(count), names.join(QStringLiteral(", ")),
                                    count >= 4 ? QStringLiteral(", \u2026") : QString()));
}

void UploadStatusLight::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Qt has updated isVisible() by the time a show or hide event is delivered, so
    // updatePresence() reads the current value in both handlers.
    updatePresence();
}

void UploadStatusLight::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    updatePresence();
}

void UploadStatusLight::mousePressEvent(QMouseEvent *event)
{
    // When the disc is not drawn there is nothing to click on, so the press goes to the base
    // class, which leaves it for the parent widget.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && isDrawn()) {
        openDetail();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void UploadStatusLight::keyPressEvent(QKeyEvent *event)
{
    if ((event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter)
        && isDrawn()) {
        openDetail();
        return;
    }
    QWidget::keyPressEvent(event);
}

void UploadStatusLight::openDetail()
{
    if (m_popover)
        return;
    // Refreshed before the popover exists: a status that arrives during this call is stored and
    // then used by the one build below, instead of causing a build of its own.
    if (m_options.refresh)
        m_options.refresh();
    m_popover = new QFrame(this, Qt::Popup);
    m_popover->setObjectName(QStringLiteral("uploadStatusPopover"));
    // A click on the light that closes the popover must not open it again.
    m_popover->setAttribute(Qt::WA_NoMouseReplay);
    m_popover->setFrameShape(QFrame::StyledPanel);
    m_popover->setFixedWidth(kPopoverWidth);
    auto *frameLayout = new QVBoxLayout(m_popover);
    frameLayout->setContentsMargins(0, 0, 0, 0);
    m_popover->installEventFilter(this);
    // The content must be built before placing, since the position depends on the popover's size,
    // and placed before showing, so that it doesn't appear in one spot and jump to another.
    buildPopover();
    info(m_options.name + QStringLiteral(" upload light opened") + kDash + summary(m_status));
    placePopover();
    m_popover->show();
    Q_EMIT showsDetailChanged(true);
}

void UploadStatusLight::closeDetail()
{
    // close() hides the popover, and eventFilter() does the rest of the cleanup. Every way of
    // closing it thus takes the same path.
    if (m_popover)
        m_popover->close();
}

bool UploadStatusLight::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_popover && event->type() == QEvent::Hide) {
        // Closed by a click outside, Escape or closeDetail(): it goes away for good.
        m_popover->removeEventFilter(this);
        // Deleted later because the popover is still handling this very event. The pointer is
        // cleared before the signal goes out, so a slot that calls openDetail() gets a new
        // popover.
        m_popover->deleteLater();
        m_popover = nullptr;
        Q_EMIT showsDetailChanged(false);
    }
    return QWidget::eventFilter(watched, event);
}

void UploadStatusLight::placePopover()
{
    m_popover->adjustSize();
    const QRect anchor(mapToGlobal(QPoint(0, 0)), size());
    const QScreen *screen = this->screen();
    // Without a screen the area reaches 1 << 20, or 1048576, pixels right and down from the light,
    // which in practice puts no limit on those two sides.
    const QRect area = screen ? screen->availableGeometry() : QRect(anchor.topLeft(), QSize(1 << 20, 1 << 20));
    m_popover->move(WindowGeometry::popoverFrame(anchor, m_popover->size(), area).topLeft());
}

std::optional<FolderAccessProblem> UploadStatusLight::currentFolderProblem() const
{
    // The outer optional tells whether the check has answered, the inner one whether that answer
    // names a problem. folderAccessProblem() falls back to the queue's own text if either is
    // empty.
    std::optional<std::optional<FolderAccessProblem>> checked;
    if (m_status.sourceFolderProblem && m_options.queueFolder)
        checked = m_check->answer(*m_options.queueFolder);
    return folderAccessProblem(m_status, m_options.queueFolder, checked);
}

void UploadStatusLight::buildPopover()
{
    // Built afresh: the content follows the status while the popover is open.
    // The old content may hold the button being pressed, so it goes later.
    if (auto *old = m_popover->findChild<QWidget *>(QStringLiteral("uploadLightContent"), Qt::FindDirectChildrenOnly)) {
        old->hide();
        // Taking the parent away removes the old content from the popover's layout and keeps the
        // next findChild() from finding it while it waits for deletion.
        old->setParent(nullptr);
        old->deleteLater();
    }
    // The folder is read again each time the content is built, off the main
    // thread; until it answers, the queue's own text is shown.
    if (m_status.sourceFolderProblem && m_options.queueFolder)
        m_check->request(*m_options.queueFolder);

    const Rules rules = m_options.rules;
    const Status &s = m_status;
    const QFont base = font();
    const QColor secondary = palette().color(QPalette::PlaceholderText);
    const StatusLightStyle style = m_light->style();
    auto *content = new QWidget(m_popover);
    content->setObjectName(QStringLiteral("uploadLightContent"));
    m_popover->layout()->addWidget(content);
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    layout->setAlignment(Qt::AlignTop | Qt::AlignLeft);

    auto *headlineText = wrappingLabel(headline(s, rules, m_options.name), scaledFont(base, 1.1, QFont::DemiBold), {},
                                       QStringLiteral("uploadLightHeadline"));
    auto *headlineLine = symbolLine(m_options.systemImage, headlineText, 18);
    layout->addWidget(headlineLine);

    QFont digits = scaledFont(base, 0.92);
    layout->addWidget(wrappingLabel(countsLine(s), digits, secondary, QStringLiteral("uploadLightCounts")));

    // Left out during an account problem, when the explanation below reports the hold instead.
    if (s.eventName && !s.accountProblem)
        layout->addWidget(wrappingLabel(QStringLiteral("Event: ") + *s.eventName, scaledFont(base, 0.92), secondary,
                                        QStringLiteral("uploadLightEvent")));

    // Worked out once, because both the explanation and the folder section depend on it and have
    // to agree.
    const std::optional<FolderAccessProblem> problem = currentFolderProblem();
    if (const std::optional<QString> line = explanation(s, problem))
        layout->addWidget(wrappingLabel(*line, base, {}, QStringLiteral("uploadLightExplanation")));

    if (problem) {
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("uploadLightFolderSection"));
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        auto *message = wrappingLabel(problem->message, scaledFont(base, 1.0, QFont::DemiBold), style.problemColor,
                                      QStringLiteral("uploadLightFolderMessage"));
        column->addWidget(symbolLine(QStringLiteral("lock.trianglebadge.exclamationmark"), message, 16));
        if (const std::optional<QString> instruction = folderInstruction(*problem, s))
            column->addWidget(wrappingLabel(*instruction, scaledFont(base, 0.85), secondary,
                                            QStringLiteral("uploadLightFolderInstruction")));
        // A privacy block has no settings page to open on this desktop: no button.
        layout->addWidget(section);
    }

    if (!s.skipped.isEmpty()) {
        auto *section = new QWidget;
        section->setObjectName(QStringLiteral("uploadLightSkippedSection"));
        auto *column = new QVBoxLayout(section);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        // One photo without its sidecar gives the whole title the attention colour; files skipped
        // only for other reasons keep it muted.
        const bool stuck = !stuckPhotos(s).isEmpty();
        auto *title = wrappingLabel(grouped(s.skipped.size()) + QStringLiteral(" not queued"),
                                    scaledFont(base, 1.0, QFont::DemiBold), stuck ? style.attentionColor : secondary,
                                    QStringLiteral("uploadLightSkippedTitle"));
        column->addWidget(symbolLine(QStringLiteral("exclamationmark.triangle.fill"), title, 16));
        const QStringList lines = skippedLines(s);
        for (int i = 0; i < lines.size(); ++i) {
            auto *line = wrappingLabel(lines[i], scaledFont(base, 0.85), secondary,
                                       QStringLiteral("uploadLightSkippedLine%1").arg(i));
            // Limits each entry to about two lines of text, so one long reason can't stretch the
            // popover. With a line spacing of 15 the limit is 2 * 15 + 2 = 32 pixels; what goes
            // beyond it is cut off.
            line->setMaximumHeight(2 * line->fontMetrics().lineSpacing() + 2);
            column->addWidget(line);
        }
        if (m_options.queueFolder) {
            column->addSpacing(2);
            auto *show = capsuleButton(QStringLiteral("Show in Files"), QStringLiteral("folder"),
                                       QStringLiteral("uploadLightShowInFiles"), false);
            // The folder is read from the options at the moment of the click and not captured when
            // the button is built.
            connect(show, &QPushButton::clicked, this, [this] {
                const QString folder = m_options.queueFolder.value_or(QString());
                info(m_options.name + QStringLiteral(" upload light: Show in Files") + kDash + folder);
                Workspace::revealFiles({folder});
            });
            column->addWidget(show, 0, Qt::AlignLeft);
        }
        layout->addWidget(section);
    }

    // The two retry buttons need a callback from the host as well as a matching status. In the
    // adapter for RQ7UploadStation no retryFailed is set, so that button doesn't appear there.
    const Buttons shown = buttons(s, bool(m_options.retryAccount), bool(m_options.retryFailed));
    if (shown.start || shown.checkAgain || shown.retryFailed) {
        auto *row = new QWidget;
        row->setObjectName(QStringLiteral("uploadLightButtons"));
        auto *line = new QHBoxLayout(row);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(10);
        if (shown.start) {
            auto *button = capsuleButton(QStringLiteral("Start Uploads"), QStringLiteral("arrow.up.circle.fill"),
                                         QStringLiteral("uploadLightStart"), true);
            connect(button, &QPushButton::clicked, this, [this] {
                press(QStringLiteral(" uploads STARTED from the upload light"), m_options.start);
            });
            line->addWidget(button);
        }
        if (shown.checkAgain) {
            auto *button = capsuleButton(QStringLiteral("Check Again"), QStringLiteral("arrow.clockwise"),
                                         QStringLiteral("uploadLightCheckAgain"), false);
            connect(button, &QPushButton::clicked, this, [this] {
                press(QStringLiteral(" account CHECKED AGAIN from the upload light"), m_options.retryAccount);
            });
            line->addWidget(button);
        }
        if (shown.retryFailed) {
            auto *button = capsuleButton(QStringLiteral("Retry Failed"), QStringLiteral("arrow.clockwise"),
                                         QStringLiteral("uploadLightRetryFailed"), false);
            connect(button, &QPushButton::clicked, this, [this] {
                press(QStringLiteral(" failed uploads RETRIED from the upload light"), m_options.retryFailed);
            });
            line->addWidget(button);
        }
        line->addStretch(1);
        layout->addWidget(row);
    }

    if (m_options.extraAction) {
        auto *button = capsuleButton(m_options.extraAction->title, m_options.extraAction->systemImage,
                                     QStringLiteral("uploadLightExtraAction"), false);
        connect(button, &QPushButton::clicked, this, [this] {
            // Closed first, so the host's action finds no popover in its way.
            const Action action = *m_options.extraAction;
            // Closing only schedules the deletion of the popover, so the clicked button survives
            // until this handler has returned. The action is a local copy and does not depend on
            // the options any more.
            closeDetail();
            info(m_options.name + QStringLiteral(" upload light: ") + action.title);
            if (action.perform)
                action.perform();
        });
        layout->addWidget(button, 0, Qt::AlignLeft);
    }
    // A child added to a parent that is already visible stays hidden until it is shown, which
    // matters when an open popover is rebuilt.
    content->show();
    // An open popover is resized but keeps its place. On the first build it is not visible yet,
    // and placePopover() sets both size and position.
    if (m_popover->isVisible())
        m_popover->adjustSize();
}

void UploadStatusLight::press(const QString &what, const std::function<void()> &call)
{
    // The summary is that of the moment of the press; the popover stays open.
    info(m_options.name + what + kDash + summary(m_status));
    // A callback the host left unset is skipped; the press is then only logged.
    if (call)
        call();
}

void UploadStatusLight::info(const QString &message) const
{
    Log::shared().info(m_options.logCategory, message);
}

void UploadStatusLight::error(const QString &message) const
{
    Log::shared().error(m_options.logCategory, message);
}

// The rules.

QList<UploadStatusLight::Skipped> UploadStatusLight::stuckPhotos(const Status &status)
{
    QList<Skipped> stuck;
    for (const Skipped &skipped : status.skipped) {
        // A stuck photo is recognised by the wording of its reason alone, in any letter case. A
        // reason that no longer contains "sidecar" would stop turning the light to Problem and
        // drop out of the log messages.
        if (skipped.reason.contains(QStringLiteral("sidecar"), Qt::CaseInsensitive))
            stuck.append(skipped);
    }
    return stuck;
}

StatusLight::State UploadStatusLight::lightState(const Status &s, Rules rules)
{
    using State = StatusLight::State;
    // The order of the tests is the order of importance: blocked folder, held account and stuck
    // photos come before failures, then pausing, then work in progress. A paused queue with a
    // stuck photo is therefore Problem even when rules.calmWhenPaused is set.
    if (s.sourceFolderProblem || s.accountProblem || !stuckPhotos(s).isEmpty())
        return State::Problem;
    if (s.failedCount > 0) {
        // With failuresApart, failures on an enabled queue don't decide the colour by themselves.
        // 2 failed with 3 uploading goes on to Busy, and 2 failed on a paused queue is judged by
        // the pause rule. With nothing uploading on a running queue, 2 failed is Problem, even if
        // 5 more are waiting.
        if (!rules.failuresApart || !s.isEnabled)
            return State::Problem;
        // Failures with nothing in flight on a running queue.
        if (s.isScanning && s.queueState != QueueState::Paused && s.uploadingCount <= 0)
            return State::Problem;
    } else if (!s.isEnabled) {
        return State::Problem;
    }
    if (s.queueState == QueueState::Paused || !s.isScanning)
        return rules.calmWhenPaused ? State::Attention : State::Problem;
    // The counts are tested too, because files can be waiting while the queue reports Idle; 4
    // waiting with none uploading is still Busy.
    if (s.queueState == QueueState::Uploading || s.pendingCount + s.uploadingCount > 0)
        return State::Busy;
    return State::Ready;
}

bool UploadStatusLight::isDrawn(const Status &s)
{
    // A disabled destination disappears only when nothing is left to tell. Switched off with all
    // counts at 0 it is hidden, but a single failed file, a stuck photo, a folder problem or an
    // account problem keeps it drawn.
    return s.isEnabled || s.pendingCount + s.uploadingCount + s.failedCount > 0 || !stuckPhotos(s).isEmpty()
           || s.sourceFolderProblem || s.accountProblem;
}

UploadStatusLight::Bubbles UploadStatusLight::bubbles(const Status &s, Rules rules)
{
    // Widened to 64 bits before the addition, so the sum is not limited by the type of the counts.
    // For 4 pending, 2 uploading and 3 failed, failuresApart gives a badge of 6 and an alert of 3;
    // otherwise the badge is 3, the failures displace the work in progress and there is no alert.
    const qint64 inProgress = qint64(s.pendingCount) + s.uploadingCount;
    if (rules.failuresApart)
        return {inProgress, s.failedCount};
    return {s.failedCount > 0 ? qint64(s.failedCount) : inProgress, std::nullopt};
}

QString UploadStatusLight::helpText(const Status &s, Rules rules, const QString &name)
{
    const qint64 inProgress = qint64(s.pendingCount) + s.uploadingCount;
    // Built on lightState(), so that the tooltip and the colour can't disagree.
    switch (lightState(s, rules)) {
    case StatusLight::State::Ready:
        return name + QStringLiteral(" uploads ready");
    case StatusLight::State::Busy:
        // Failures can reach the Busy state only under failuresApart; without that rule they make
        // the light Problem.
        if (s.failedCount <= 0)
            return QStringLiteral("%1 uploading, %2 to go").arg(name, grouped(inProgress));
        return QStringLiteral("%1 uploading, %2 to go, %3 failed \u2014 retrying")
            .arg(name, grouped(inProgress), grouped(s.failedCount));
    case StatusLight::State::Problem:
        // When both problems are present the folder is named first, as in headline().
        if (s.sourceFolderProblem)
            return name + QStringLiteral(" uploads can't read the upload folder");
        if (s.accountProblem)
            return name + QStringLiteral(" uploads held \u2014 account / location not recognised");
        return name + QStringLiteral(" uploads need attention");
    case StatusLight::State::Attention:
        if (s.failedCount <= 0)
            return QStringLiteral("%1 uploads paused, %2 waiting").arg(name, grouped(inProgress));
        return QStringLiteral("%1 uploads paused, %2 waiting, %3 failed")
            .arg(name, grouped(inProgress), grouped(s.failedCount));
    }
    // Reached only by a value outside the enumerators, since each case above returns.
    return name;
}

QString UploadStatusLight::headline(const Status &s, Rules rules, const QString &name)
{
    const QString head = name + QStringLiteral(" uploads \u2014 ");
    if (s.sourceFolderProblem)
        return head + QStringLiteral("can't read the upload folder");
    if (s.accountProblem)
        return head + QStringLiteral("account / location not recognised");
    if (!s.isEnabled)
        return head + QStringLiteral("switched off");
    // Tested before stuck photos, unlike in lightState(). A paused queue with a stuck photo thus
    // has the Problem colour but the headline "paused"; the skipped section of the popover still
    // lists the photo.
    if (s.queueState == QueueState::Paused)
        return head + QStringLiteral("paused");
    if (!s.isScanning)
        return head + QStringLiteral("not running");
    if (const qsizetype stuck = stuckPhotos(s).size(); stuck > 0)
        return head + grouped(stuck) + (stuck == 1 ? QStringLiteral(" photo") : QStringLiteral(" photos"))
               + QStringLiteral(" not queued");
    if (s.failedCount <= 0) {
        if (s.pendingCount + s.uploadingCount > 0 || s.queueState == QueueState::Uploading)
            return head + QStringLiteral("uploading");
        return head + QStringLiteral("all sent");
    }
    // With failuresApart, 1 uploading and 2 failed reads "uploading, 2 to retry". Once nothing is
    // uploading, or without that rule, the same failures read "some failed".
    if (rules.failuresApart && s.uploadingCount > 0)
        return head + QStringLiteral("uploading, ") + grouped(s.failedCount) + QStringLiteral(" to retry");
    return head + QStringLiteral("some failed");
}

QString UploadStatusLight::countsLine(const Status &s)
{
    const QString dot = QStringLiteral(" \u00b7 ");
    // When the folder can't be read, the number waiting is not known, so it is given as unknown
    // and not as 0. The other counts are added only when above zero: 0 uploading and 2 failed adds
    // just "2 failed".
    if (s.sourceFolderProblem) {
        QStringList parts{QStringLiteral("Waiting: unknown \u2014 can't read the folder")};
        if (s.uploadingCount > 0)
            parts << grouped(s.uploadingCount) + QStringLiteral(" uploading");
        if (s.failedCount > 0)
            parts << grouped(s.failedCount) + QStringLiteral(" failed");
        return parts.join(dot);
    }
    return grouped(s.pendingCount) + QStringLiteral(" waiting") + dot + grouped(s.uploadingCount)
           + QStringLiteral(" uploading") + dot + grouped(s.failedCount) + QStringLiteral(" failed");
}

std::optional<QString> UploadStatusLight::explanation(const Status &s, const std::optional<FolderAccessProblem> &problem)
{
    // An account hold is explained first, since starting the queue would not release it. A
    // disabled destination comes next, and the advice to start the queue is left for a queue that
    // is merely stopped or paused.
    if (s.accountProblem)
        return QStringLiteral("Uploads are held \u2014 files wait in the upload folder until the account / location "
                              "is fixed. (")
               + *s.accountProblem + QLatin1Char(')');
    if (!s.isEnabled)
        return QStringLiteral("These photos will not upload until the destination is switched back on in Settings.");
    if (s.isScanning && s.queueState != QueueState::Paused)
        return std::nullopt;
    // folderInstruction() already ends with the advice to press Start Uploads in this case, so
    // repeating it here would say the same thing twice.
    if (s.sourceFolderProblem && problem && FolderAccessProblem::privacyInstruction(*problem))
        return std::nullopt; // the folder section explains it
    return QStringLiteral("Nothing will upload until the queue is started.");
}

std::optional<FolderAccessProblem> UploadStatusLight::folderAccessProblem(
    const Status &s, const std::optional<QString> &queueFolder,
    const std::optional<std::optional<FolderAccessProblem>> &checked)
{
    // The queue's report decides whether there is a problem at all; the check can only supply a
    // better description. If the check finds nothing wrong while the queue still reports a
    // problem, the queue's text stays.
    if (!s.sourceFolderProblem)
        return std::nullopt;
    if (!queueFolder)
        return FolderAccessProblem{QStringLiteral("/"), *s.sourceFolderProblem, false};
    if (checked && *checked)
        return **checked;
    return FolderAccessProblem{*queueFolder, *s.sourceFolderProblem, false};
}

std::optional<QString> UploadStatusLight::folderInstruction(const FolderAccessProblem &problem, const Status &s)
{
    std::optional<QString> instruction = FolderAccessProblem::privacyInstruction(problem);
    // The same condition that makes buttons() show Start Uploads, so the sentence doesn't point to
    // a button that isn't there. Change the two together.
    if (instruction && s.sourceFolderProblem && s.isEnabled
        && (!s.isScanning || s.queueState == QueueState::Paused))
        *instruction += QStringLiteral(" Then press Start Uploads.");
    return instruction;
}

QString UploadStatusLight::summary(const Status &s)
{
    // One line for the log. A paused queue with 2 pending, 1 uploading and none failed gives "2
    // waiting, 1 uploading, 0 failed, paused". The three counts are always present, zeros
    // included, and the other parts follow only when they apply.
    QStringList parts;
    parts << (s.sourceFolderProblem ? QStringLiteral("waiting unknown")
                                    : QString::number(s.pendingCount) + QStringLiteral(" waiting"));
    parts << QString::number(s.uploadingCount) + QStringLiteral(" uploading");
    parts << QString::number(s.failedCount) + QStringLiteral(" failed");
    if (!s.isEnabled)
        parts << QStringLiteral("destination OFF");
    // A queue that is both paused and not scanning is reported just as paused.
    if (s.queueState == QueueState::Paused)
        parts << QStringLiteral("paused");
    else if (!s.isScanning)
        parts << QStringLiteral("not running");
    if (s.sourceFolderProblem)
        parts << QStringLiteral("CAN'T READ the upload folder: ") + *s.sourceFolderProblem;
    if (s.accountProblem)
        parts << QStringLiteral("HELD: ") + *s.accountProblem;
    if (!s.skipped.isEmpty())
        parts << QStringLiteral("%1 not queued (%2 photo(s) missing a sidecar)")
                     .arg(QString::number(s.skipped.size()), QString::number(stuckPhotos(s).size()));
    return parts.join(QStringLiteral(", "));
}

UploadStatusLight::Buttons UploadStatusLight::buttons(const Status &s, bool canRetryAccount, bool canRetryFailed)
{
    Buttons shown;
    // Start is offered also while an account or folder problem lasts, but not for a disabled
    // destination, where starting the queue is not what is missing.
    shown.start = s.isEnabled && (!s.isScanning || s.queueState == QueueState::Paused);
    shown.checkAgain = canRetryAccount && s.accountProblem.has_value();
    shown.retryFailed = canRetryFailed && s.failedCount > 0;
    return shown;
}

QStringList UploadStatusLight::skippedLines(const Status &s)
{
    QStringList lines;
    // Lists skipped files of every kind, not only stuck photos. Up to three get a line each; 5
    // files give three lines and "and 2 more…", and 4 give three lines and "and 1 more…".
    for (qsizetype i = 0; i < std::min<qsizetype>(s.skipped.size(), 3); ++i)
        lines << fileName(s.skipped[i].path) + kDash + s.skipped[i].reason;
    if (s.skipped.size() >= 4)
        lines << QStringLiteral("and ") + grouped(s.skipped.size() - 3) + QStringLiteral(" more\u2026");
    return lines;
}

QString UploadStatusLight::stateName(StatusLight::State state)
{
    switch (state) {
    case StatusLight::State::Ready:
        return QStringLiteral("ready");
    case StatusLight::State::Busy:
        return QStringLiteral("busy");
    case StatusLight::State::Problem:
        return QStringLiteral("problem");
    case StatusLight::State::Attention:
        return QStringLiteral("attention");
    }
    // An empty text for a value outside the enumerators. The switch has no default, which lets a
    // compiler warn when a new state is added but not handled.
    return {};
}

} // namespace quil
