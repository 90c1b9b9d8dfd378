/*
 * Shows the support facts in two stages. The constructor fills the table from a first read, then a
 * background job completes a copy of the facts, which replaces the first set and rebuilds the
 * table. Copying stays disabled until the facts report themselves complete. Showing the sheet
 * starts a countdown on the clock passed in, which closes the sheet unless the log viewer is open
 * at that moment. Both waits are tasks held by the sheet, and each checks its token after waking,
 * before it touches any member.
 */
#include "Settings/VersionDiagnosticsSheet.h"

#include "Settings/LogViewerSheet.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/Clock.h>
#include <QuilPlatform/Pasteboard.h>

#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

namespace {

// Values wider than this are shortened in the middle; the tooltip and the
// copied text keep them whole.
constexpr int kMaxValueWidth = 560;

QFont monospaced(qreal points, QFont::Weight weight)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(points);
    font.setWeight(weight);
    return font;
}

// The format is fixed to plain text before the text is set. Otherwise QLabel would guess, and a
// value holding something like a tag would be drawn as markup instead of being shown literally.
QLabel *selectableLabel(const QString &text, const QFont &font, const QString &colour, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    label->setStyleSheet(QStringLiteral("color: %1; background: transparent;").arg(colour));
    label->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    label->setText(text);
    return label;
}

} // namespace

// The facts are read from m_modeName, not from the parameter, which has been moved from by then.
// This relies on m_modeName being declared before m_facts, as members are initialised in order of
// declaration.
VersionDiagnosticsSheet::VersionDiagnosticsSheet(QString modeName, Rows extraRows, UserDefaults &defaults,
                                                 Clock &clock, QWidget *parent)
    : QDialog(parent)
    , m_modeName(std::move(modeName))
    , m_clock(clock)
    , m_facts(SupportDiagnostics::read(m_modeName, extraRows, defaults, clock.now()))
{
    setObjectName(QStringLiteral("versionDiagnosticsSheet"));
    setWindowTitle(QStringLiteral("Support Diagnostics"));
    setWindowModality(Qt::WindowModal);
    setMinimumWidth(680);
    // Black at 92 % over the window: a solid near-black, as a top-level window
    // has nothing of its own beneath it to let through.
    setStyleSheet(QStringLiteral("QDialog#versionDiagnosticsSheet { background-color: rgb(20, 20, 20); }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(32, 32, 32, 32);
    layout->setSpacing(16);

    QFont titleFont = font();
    titleFont.setPointSizeF(24);
    titleFont.setWeight(QFont::Black);
    auto *title = new QLabel(QStringLiteral("Support Diagnostics"), this);
    title->setObjectName(QStringLiteral("diagnosticsTitle"));
    title->setFont(titleFont);
    title->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
    layout->addWidget(title);

    QLabel *summary = selectableLabel(m_facts.diagnosticLine, monospaced(13, QFont::Medium), QStringLiteral("white"), this);
    summary->setObjectName(QStringLiteral("diagnosticLine"));
    summary->setWordWrap(true);
    layout->addWidget(summary);

    // The table scrolls only where the screen is too short for it (a 720-line
    // station screen); the rest of the sheet stays in view.
    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setWidgetResizable(true);
    // There is no sideways scrolling, because fitTable() makes the area at least as wide as the
    // table.
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setStyleSheet(QStringLiteral("QScrollArea { background: transparent; }"));
    m_table = new QWidget;
    m_table->setObjectName(QStringLiteral("diagnosticsTable"));
    m_table->setStyleSheet(QStringLiteral("QWidget#diagnosticsTable { background: transparent; }"));
    // The table was made without a parent; the scroll area takes ownership of it here.
    m_scroll->setWidget(m_table);
    // The viewport would otherwise paint the palette's background between the dark panel and the
    // table.
    m_scroll->viewport()->setAutoFillBackground(false);
    layout->addWidget(m_scroll, 1);

    auto *buttons = new QHBoxLayout;
    auto *viewLog = new QPushButton(QStringLiteral("View Log…"), this);
    viewLog->setObjectName(QStringLiteral("viewLog"));
    connect(viewLog, &QPushButton::clicked, this, &VersionDiagnosticsSheet::showLogViewer);
    m_copyButton = new QPushButton(QStringLiteral("Copy"), this);
    m_copyButton->setObjectName(QStringLiteral("copyDiagnostics"));
    m_copyButton->setToolTip(QStringLiteral("Copy all of the diagnostics as text"));
    connect(m_copyButton, &QPushButton::clicked, this, &VersionDiagnosticsSheet::copyText);
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("closeDiagnostics"));
    close->setDefault(true);
    // Closing by button takes the same path as Escape and the countdown, all through reject().
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(viewLog);
    buttons->addWidget(m_copyButton);
    buttons->addStretch();
    buttons->addWidget(close);
    layout->addLayout(buttons);

    // The first fill needs the scroll area, the table and the copy button, so it comes after all
    // of them are made. The slow read starts last, because it ends in a second refresh() of the
    // same widgets.
    refresh();
    m_slowFacts.start([this](CancelToken token) { return readSlowFacts(std::move(token)); });
}

// Members are destroyed in reverse order of declaration, so the two tasks go before the facts and
// the clock reference that their coroutines use. Keep the tasks last in the class.
VersionDiagnosticsSheet::~VersionDiagnosticsSheet() = default;

void VersionDiagnosticsSheet::copyText()
{
    Pasteboard::setText(text());
}

void VersionDiagnosticsSheet::showLogViewer()
{
    // The guarded pointer turns null when the viewer is destroyed, so at most one viewer is open
    // from here and a later click makes a new one. It tells whether the viewer exists, not whether
    // it is visible.
    if (m_logViewer) {
        m_logViewer->raise();
        return;
    }
    m_logViewer = LogViewerSheet::open(this);
}

void VersionDiagnosticsSheet::fitTable()
{
    // Title, summary, buttons, margins and the window's frame take about this much.
    constexpr int kRestOfSheet = 300;
    // On a screen with 720 usable lines, a table wanting 600 gets min(600, 720 - 300) = 420 and
    // scrolls. With 400 usable lines the result would be 100, and the floor of 120 below applies.
    int height = m_table->sizeHint().height();
    if (QScreen *shown = screen())
        height = std::min(height, shown->availableGeometry().height() - kRestOfSheet);
    m_scroll->setMinimumHeight(std::max(height, 120));
    // As wide as the table and its scroll bar, so no value is cut at the edge.
    m_scroll->setMinimumWidth(m_table->sizeHint().width() + m_scroll->verticalScrollBar()->sizeHint().width());
}

void VersionDiagnosticsSheet::showEvent(QShowEvent *event)
{
    // Measured again here, as the sheet may appear on another screen than the one assumed while it
    // was built.
    fitTable();
    QDialog::showEvent(event);
    // A further show event during the countdown does not restart it. Once a countdown has ended
    // with the sheet still open, the next show event begins a new one.
    if (!m_selfClose.isRunning())
        m_selfClose.start([this](CancelToken token) { return closeLater(std::move(token)); });
}

// The job works on its own copy of the facts, so the sheet can go on reading m_facts while the
// copy is being completed. What follows the await touches widgets and therefore has to run on the
// main thread.
QCoro::Task<> VersionDiagnosticsSheet::readSlowFacts(CancelToken token)
{
    // Named before the await (README, Conventions).
    auto job = [facts = m_facts]() mutable {
        facts.checkSlowFacts();
        return facts;
    };
    SupportDiagnostics checked = co_await runInBackground(std::move(job));
    // A cancelled read leaves by exception here, before m_facts and the table are changed.
    token.throwIfCancelled();
    m_facts = std::move(checked);
    refresh();
    // Sent after refresh(), so a listener finds the new facts already in the table and the copy
    // button up to date.
    Q_EMIT completed();
}

// The log viewer is looked at once, when the delay is over. If it is open then, the coroutine
// simply ends, and closing the viewer afterwards does not close the sheet.
QCoro::Task<> VersionDiagnosticsSheet::closeLater(CancelToken token)
{
    co_await m_clock.sleep(kSelfCloseDelay, token);
    token.throwIfCancelled();
    // Someone reading the log keeps the sheet; they close it by hand.
    if (!isLogViewerShown())
        reject();
}

// Writes one line per pair, starting at row, and leaves row at the next free line so that the
// caller can carry on below.
void VersionDiagnosticsSheet::fillGrid(QGridLayout *grid, const Rows &rows, int &row)
{
    const QFont font = monospaced(15, QFont::Medium);
    // Measured with the same font the labels use, or the shortening would not match the drawn
    // width.
    const QFontMetrics metrics(font);
    for (const auto &[label, value] : rows) {
        grid->addWidget(selectableLabel(label, font, QStringLiteral("rgba(255, 255, 255, 140)"), m_table), row, 0);
        QLabel *shown = selectableLabel(metrics.elidedText(value, Qt::ElideMiddle, kMaxValueWidth), font,
                                        QStringLiteral("white"), m_table);
        // The name is built from the row's label, so a single value can be found among the
        // children; rows with equal labels share a name.
        shown->setObjectName(QStringLiteral("value:") + label);
        if (shown->text() != value)
            shown->setToolTip(value);
        grid->addWidget(shown, row, 1);
        ++row;
    }
}

void VersionDiagnosticsSheet::refresh()
{
    // One grid for the three blocks, so their columns line up.
    qDeleteAll(m_table->findChildren<QWidget *>(Qt::FindDirectChildrenOnly));
    // A widget takes no second layout while it still has one, so the old grid must go before the
    // new one is made. On the first call there is none, and deleting null does nothing. The labels
    // were deleted separately above, since a layout does not own the widgets it places.
    delete m_table->layout();
    auto *grid = new QGridLayout(m_table);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(20);
    grid->setVerticalSpacing(6);
    grid->setColumnStretch(1, 1);
    int row = 0;
    fillGrid(grid, m_facts.rows(), row);
    QFont headingFont = font();
    headingFont.setPointSizeF(15);
    headingFont.setWeight(QFont::Bold);
    for (const auto &[heading, rows] : {std::pair{QStringLiteral("Build & Signing"), m_facts.buildSigning},
                                       std::pair{QStringLiteral("System"), m_facts.hostRows()}}) {
        auto *label = new QLabel(heading, m_table);
        label->setFont(headingFont);
        label->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        // Each block takes a spacer line and a heading line before its values. If the first block
        // filled rows 0 to 4, the spacer is in row 5, the heading in row 6 and the next values
        // start at row 7.
        grid->addItem(new QSpacerItem(0, 10), row++, 0);
        grid->addWidget(label, row++, 0, 1, 2);
        fillGrid(grid, rows, row);
    }
    m_copyButton->setEnabled(m_facts.isComplete());
    // The new rows can change the table's size, so the limits are worked out again after each
    // rebuild.
    fitTable();
}

} // namespace quil
