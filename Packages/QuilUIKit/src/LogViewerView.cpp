#include "QuilUIKit/LogViewerView.h"

#include "QuilUIKit/MacLogTextView.h"

#include <QuilLog/Log.h>
#include <QuilLog/RotatingFileLogSink.h>

#include <QuilPlatform/Async.h>
#include <QuilPlatform/CancellationError.h>
#include <QuilPlatform/Pasteboard.h>
#include <QuilPlatform/SystemImage.h>

#include <QFrame>
#include <QGridLayout>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace quil {

namespace {

template<typename Flow>
void startOwned(std::list<AsyncTask> &tasks, Flow &&flow)
{
    tasks.remove_if([](const AsyncTask &task) { return !task.isRunning(); });
    tasks.emplace_back().start(std::forward<Flow>(flow));
}

QString grouped(qint64 number)
{
    return QLocale().toString(number);
}

QFont captionFont(const QWidget *widget, qreal delta, bool bold = false)
{
    QFont font = widget->font();
    font.setPointSizeF(std::max<qreal>(font.pointSizeF() + delta, 6));
    font.setBold(bold);
    return font;
}

QString secondaryStyle()
{
    return QStringLiteral("color: palette(placeholder-text);");
}

LogFileContents readWithReader(const QString &path, LogFileReader::Extent extent)
{
    return LogFileReader::read(path, extent, LogFileReader::defaultMaxLines, LogFileReader::defaultMaxBytes);
}

QToolButton *toolButton(QWidget *parent, const QString &objectName, const QString &symbol, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(SystemImage::icon(symbol));
    button->setProperty("symbol", symbol);
    button->setAutoRaise(true); // borderless
    if (!toolTip.isEmpty())
        button->setToolTip(toolTip);
    return button;
}

// A level toggle: a check mark when on, a crossed eye when off; filled in its
// colour when on, outlined and faded when off.
QToolButton *levelToggle(QWidget *parent, const QString &objectName, const QString &title, const QColor &color)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setText(title);
    button->setCheckable(true);
    button->setChecked(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(captionFont(parent, -1, true));
    const auto restyle = [button, color](bool on) {
        const QString symbol = on ? QStringLiteral("checkmark") : QStringLiteral("eye.slash");
        button->setIcon(SystemImage::icon(symbol));
        button->setProperty("symbol", symbol);
        QColor faded = color;
        faded.setAlphaF(0.6);
        QColor outline = color;
        outline.setAlphaF(0.4);
        button->setStyleSheet(
            on ? QStringLiteral("QToolButton { background: %1; color: white; border: 1px solid %1; border-radius: 12px;"
                                " padding: 4px 8px; }")
                     .arg(color.name(QColor::HexArgb))
               : QStringLiteral("QToolButton { background: transparent; color: %1; border: 1px solid %2;"
                                " border-radius: 12px; padding: 4px 8px; }")
                     .arg(faded.name(QColor::HexArgb), outline.name(QColor::HexArgb)));
    };
    restyle(true);
    QObject::connect(button, &QToolButton::toggled, button, restyle);
    return button;
}

} // namespace

LogViewerView::LogViewerView(std::optional<QString> overrideFile, QWidget *parent)
    : LogViewerView(std::move(overrideFile), Clock::system(), &readWithReader, parent)
{
}

LogViewerView::LogViewerView(std::optional<QString> overrideFile, Clock &clock, Reader reader, QWidget *parent)
    : QWidget(parent), m_clock(clock), m_reader(std::move(reader)), m_overrideFile(std::move(overrideFile))
{
    setWindowTitle(QStringLiteral("Logs"));
    setObjectName(QStringLiteral("logViewer"));
    setAutoFillBackground(true);

    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    // Header
    auto *header = new QWidget(this);
    auto *headerColumn = new QVBoxLayout(header);
    headerColumn->setContentsMargins(12, 12, 12, 12);
    headerColumn->setSpacing(8);
    column->addWidget(header);

    auto *titleRow = new QHBoxLayout;
    auto *title = new QLabel(QStringLiteral("Log"), header);
    title->setObjectName(QStringLiteral("title"));
    title->setFont(captionFont(this, 1, true));
    titleRow->addWidget(title);
    titleRow->addStretch(1);
    m_copyButton = toolButton(header, QStringLiteral("copyButton"), QStringLiteral("doc.on.doc"),
                              QStringLiteral("Copy all filtered lines"));
    // No share sheet here: the files' locations go to the clipboard instead.
    m_shareButton = toolButton(header, QStringLiteral("shareButton"), QStringLiteral("square.and.arrow.up"),
                               QStringLiteral("Copy the log files' locations"));
    m_reloadButton = toolButton(header, QStringLiteral("reloadButton"), QStringLiteral("arrow.clockwise"),
                                QStringLiteral("Reload from disk"));
    m_deleteButton = toolButton(header, QStringLiteral("deleteButton"), QStringLiteral("trash"),
                                QStringLiteral("Delete this app's log files"));
    m_doneButton = new QPushButton(QStringLiteral("Done"), header);
    m_doneButton->setObjectName(QStringLiteral("doneButton"));
    m_doneButton->setDefault(true);
    for (QWidget *button : {static_cast<QWidget *>(m_copyButton), static_cast<QWidget *>(m_shareButton),
                            static_cast<QWidget *>(m_reloadButton), static_cast<QWidget *>(m_deleteButton),
                            static_cast<QWidget *>(m_doneButton)})
        titleRow->addWidget(button);
    headerColumn->addLayout(titleRow);

    auto *filterBox = new QFrame(header);
    filterBox->setObjectName(QStringLiteral("filterBox"));
    filterBox->setStyleSheet(
        QStringLiteral("#filterBox { background: palette(midlight); border-radius: 8px; }"));
    auto *filterRow = new QHBoxLayout(filterBox);
    filterRow->setContentsMargins(12, 8, 12, 8);
    auto *magnifier = new QLabel(filterBox);
    magnifier->setObjectName(QStringLiteral("magnifier"));
    magnifier->setPixmap(SystemImage::icon(QStringLiteral("magnifyingglass")).pixmap(16, 16));
    filterRow->addWidget(magnifier);
    m_filterField = new QLineEdit(filterBox);
    m_filterField->setObjectName(QStringLiteral("filterField"));
    m_filterField->setPlaceholderText(QStringLiteral("Filter"));
    m_filterField->setFrame(false);
    m_filterField->setClearButtonEnabled(true); // shown only while there is text
    filterRow->addWidget(m_filterField, 1);
    headerColumn->addWidget(filterBox);

    auto *levelRow = new QHBoxLayout;
    levelRow->setSpacing(8);
    auto *show = new QLabel(QStringLiteral("Show:"), header);
    show->setFont(captionFont(this, -2));
    show->setStyleSheet(secondaryStyle());
    levelRow->addWidget(show);
    // Fixed colours: the toggles do not follow the style.
    m_errorToggle = levelToggle(header, QStringLiteral("errorToggle"), QStringLiteral("Errors"), QColor(Qt::red));
    m_infoToggle = levelToggle(header, QStringLiteral("infoToggle"), QStringLiteral("Info"), QColor(Qt::blue));
    m_debugToggle = levelToggle(header, QStringLiteral("debugToggle"), QStringLiteral("Debug"), QColor(Qt::gray));
    levelRow->addWidget(m_errorToggle);
    levelRow->addWidget(m_infoToggle);
    levelRow->addWidget(m_debugToggle);
    levelRow->addStretch(1);
    m_countLabel = new QLabel(header);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    QFont countFont = captionFont(this, -2);
    countFont.setStyleHint(QFont::Monospace); // digits of equal width
    countFont.setFamily(QStringLiteral("monospace"));
    m_countLabel->setFont(countFont);
    m_countLabel->setStyleSheet(secondaryStyle());
    levelRow->addWidget(m_countLabel);
    headerColumn->addLayout(levelRow);

    m_tailRow = new QWidget(header);
    m_tailRow->setObjectName(QStringLiteral("tailRow"));
    auto *tailLayout = new QHBoxLayout(m_tailRow);
    tailLayout->setContentsMargins(0, 0, 0, 0);
    tailLayout->setSpacing(8);
    m_tailLabel = new QLabel(m_tailRow);
    m_tailLabel->setObjectName(QStringLiteral("tailLabel"));
    m_tailLabel->setFont(captionFont(this, -2));
    m_tailLabel->setStyleSheet(secondaryStyle());
    m_loadWholeButton = new QPushButton(QStringLiteral("Load whole log"), m_tailRow);
    m_loadWholeButton->setObjectName(QStringLiteral("loadWholeButton"));
    m_loadWholeButton->setFont(captionFont(this, -2));
    tailLayout->addWidget(m_tailLabel);
    tailLayout->addWidget(m_loadWholeButton);
    tailLayout->addStretch(1);
    headerColumn->addWidget(m_tailRow);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    column->addWidget(divider);

    // Line area
    auto *area = new QWidget(this);
    auto *areaLayout = new QGridLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    m_lineArea = new QStackedWidget(area);
    m_textView = new MacLogTextView(m_lineArea);
    m_emptyState = new QWidget(m_lineArea);
    m_emptyState->setObjectName(QStringLiteral("emptyState"));
    auto *emptyColumn = new QVBoxLayout(m_emptyState);
    emptyColumn->setSpacing(12);
    emptyColumn->addStretch(1);
    auto *emptyIcon = new QLabel(m_emptyState);
    emptyIcon->setPixmap(SystemImage::icon(QStringLiteral("doc.text")).pixmap(48, 48));
    emptyIcon->setAlignment(Qt::AlignCenter);
    auto *emptyTitle = new QLabel(QStringLiteral("No Log Lines"), m_emptyState);
    emptyTitle->setObjectName(QStringLiteral("emptyTitle"));
    emptyTitle->setFont(captionFont(this, 1, true));
    emptyTitle->setAlignment(Qt::AlignCenter);
    auto *emptyText = new QLabel(QStringLiteral("No content in the current log file yet.\n"
                                                "Restart the app or take an action to generate entries."),
                                 m_emptyState);
    emptyText->setObjectName(QStringLiteral("emptyText"));
    emptyText->setFont(captionFont(this, -1));
    emptyText->setStyleSheet(secondaryStyle());
    emptyText->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {emptyIcon, emptyTitle, emptyText})
        emptyColumn->addWidget(label);
    emptyColumn->addStretch(1);
    m_lineArea->addWidget(m_textView);
    m_lineArea->addWidget(m_emptyState);
    areaLayout->addWidget(m_lineArea, 0, 0);

    m_loadingBadge = new QFrame(area);
    m_loadingBadge->setObjectName(QStringLiteral("loadingBadge"));
    m_loadingBadge->setStyleSheet(QStringLiteral("#loadingBadge { background: palette(window); border-radius: 14px; }"));
    auto *badgeRow = new QHBoxLayout(m_loadingBadge);
    badgeRow->setContentsMargins(12, 8, 12, 8);
    badgeRow->setSpacing(8);
    auto *spinner = new QProgressBar(m_loadingBadge);
    spinner->setRange(0, 0); // busy
    spinner->setTextVisible(false);
    spinner->setFixedSize(16, 16);
    auto *badgeText = new QLabel(QStringLiteral("Reading log…"), m_loadingBadge);
    badgeText->setObjectName(QStringLiteral("loadingText"));
    badgeText->setFont(captionFont(this, -1));
    badgeText->setStyleSheet(secondaryStyle());
    badgeRow->addWidget(spinner);
    badgeRow->addWidget(badgeText);
    areaLayout->addWidget(m_loadingBadge, 0, 0, Qt::AlignCenter);
    column->addWidget(area, 1);

    connect(m_copyButton, &QToolButton::clicked, this, &LogViewerView::copyFilteredLines);
    connect(m_shareButton, &QToolButton::clicked, this, &LogViewerView::shareLogFiles);
    connect(m_reloadButton, &QToolButton::clicked, this, &LogViewerView::reload);
    connect(m_deleteButton, &QToolButton::clicked, this, &LogViewerView::confirmDelete);
    connect(m_doneButton, &QPushButton::clicked, this, [this] {
        Q_EMIT dismissed();
        window()->close();
    });
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        connect(shortcut, &QShortcut::activated, m_doneButton, &QPushButton::click);
    }
    connect(m_filterField, &QLineEdit::textChanged, this, &LogViewerView::setSearchText);
    connect(m_errorToggle, &QToolButton::toggled, this, &LogViewerView::setShowError);
    connect(m_infoToggle, &QToolButton::toggled, this, &LogViewerView::setShowInfo);
    connect(m_debugToggle, &QToolButton::toggled, this, &LogViewerView::setShowDebug);
    connect(m_loadWholeButton, &QPushButton::clicked, this, &LogViewerView::loadWholeLog);

    applyStyle();
    refresh();
}

LogViewerView::~LogViewerView() = default;

void LogViewerView::setLogViewerStyle(const LogViewerStyle &style)
{
    if (m_style == style)
        return;
    m_style = style;
    applyStyle();
    // New line colours: the text view rebuilds only for a new version.
    ++m_filterVersion;
    refresh();
}

void LogViewerView::applyStyle()
{
    QPalette palette = parentWidget() ? parentWidget()->palette() : QPalette();
    if (m_style.colorScheme) {
        const bool dark = *m_style.colorScheme == LogViewerStyle::ColorScheme::Dark;
        const QColor window = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf5, 0xf5, 0xf5);
        const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x1a, 0x1a, 0x1a);
        const QColor base = dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white);
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, window);
        palette.setColor(QPalette::ButtonText, text);
    }
    if (m_style.tint)
        palette.setColor(QPalette::Highlight, *m_style.tint);
    palette.setColor(QPalette::Window, m_style.background.value_or(palette.color(QPalette::Base)));
    setPalette(palette);
}

void LogViewerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (event->spontaneous())
        return;
    reload();
    m_debounceTask.start([this](CancelToken token) { return debounceSearch(token); });
}

QStringList LogViewerView::sinkLogFiles() const
{
    if (const auto sink = Log::shared().fileSink())
        return sink->logFiles();
    return {};
}

std::optional<QString> LogViewerView::shownFile() const
{
    if (m_overrideFile)
        return m_overrideFile;
    const QStringList files = sinkLogFiles();
    if (files.isEmpty())
        return std::nullopt;
    return files.first();
}

void LogViewerView::reload()
{
    const std::optional<QString> file = shownFile();
    const qint64 generation = ++m_loadGeneration;
    if (!file) {
        m_rawLines.clear();
        m_isTail = false;
        m_totalLines = 0;
        setLoading(false);
        startFilter();
        refresh();
        return;
    }
    const LogFileReader::Extent extent = m_wantsWholeLog ? LogFileReader::Extent::Whole : LogFileReader::Extent::Tail;
    setLoading(true);
    refresh();
    startOwned(m_readTasks, [this, path = *file, extent, generation](CancelToken token) {
        return readFile(path, extent, generation, token);
    });
}

QCoro::Task<> LogViewerView::readFile(QString path, LogFileReader::Extent extent, qint64 generation, CancelToken token)
{
    Reader reader = m_reader;
    // Named before the co_await (README, Conventions: temporaries in co_await).
    auto reading = runInBackground([reader, path, extent] { return reader(path, extent); });
    LogFileContents contents = co_await std::move(reading);
    if (token.isCancelled() || generation != m_loadGeneration)
        co_return; // a newer read is under way and will clear the loading state
    m_rawLines = std::move(contents.lines);
    m_isTail = contents.isTail;
    m_totalLines = contents.totalLines;
    setLoading(false);
    startFilter();
    refresh();
}

void LogViewerView::startFilter()
{
    const qint64 generation = ++m_filterGeneration;
    startOwned(m_filterTasks, [this, lines = m_rawLines, error = m_showError, info = m_showInfo, debug = m_showDebug,
                               query = m_searchText, generation](CancelToken token) {
        return filterLines(lines, error, info, debug, query, generation, token);
    });
}

QCoro::Task<> LogViewerView::filterLines(QList<LogLine> lines, bool showError, bool showInfo, bool showDebug,
                                         QString query, qint64 generation, CancelToken token)
{
    auto filtering = runInBackground([lines = std::move(lines), showError, showInfo, showDebug, query] {
        return LogFileReader::filter(lines, showError, showInfo, showDebug, query);
    });
    QList<LogLine> passed = co_await std::move(filtering);
    if (token.isCancelled() || generation != m_filterGeneration)
        co_return;
    m_filteredLines = std::move(passed);
    ++m_filterVersion;
    refresh();
}

QCoro::Task<> LogViewerView::debounceSearch(CancelToken token)
{
    try {
        co_await sleepFor(kSearchDebounce, token, m_clock);
    } catch (const CancellationError &) {
        // Only the check below decides.
    }
    if (token.isCancelled())
        co_return;
    startFilter();
}

void LogViewerView::setSearchText(const QString &text)
{
    if (m_searchText == text)
        return;
    m_searchText = text;
    if (m_filterField->text() != text)
        m_filterField->setText(text);
    m_debounceTask.start([this](CancelToken token) { return debounceSearch(token); });
    refresh();
}

void LogViewerView::setShowError(bool show)
{
    if (m_showError == show)
        return;
    m_showError = show;
    m_errorToggle->setChecked(show);
    startFilter();
    refresh();
}

void LogViewerView::setShowInfo(bool show)
{
    if (m_showInfo == show)
        return;
    m_showInfo = show;
    m_infoToggle->setChecked(show);
    startFilter();
    refresh();
}

void LogViewerView::setShowDebug(bool show)
{
    if (m_showDebug == show)
        return;
    m_showDebug = show;
    m_debugToggle->setChecked(show);
    startFilter();
    refresh();
}

void LogViewerView::setLoading(bool loading)
{
    m_isLoading = loading;
}

void LogViewerView::loadWholeLog()
{
    m_wantsWholeLog = true;
    reload();
}

void LogViewerView::copyFilteredLines()
{
    QStringList texts;
    texts.reserve(m_filteredLines.size());
    for (const LogLine &line : std::as_const(m_filteredLines))
        texts.append(line.text);
    Pasteboard::setText(texts.join(QLatin1Char('\n')));
    m_justCopied = true;
    refresh();
    m_copyTask.start([this](CancelToken token) { return resetCopied(token); });
}

QCoro::Task<> LogViewerView::resetCopied(CancelToken token)
{
    try {
        co_await sleepFor(kCopiedConfirmation, token, m_clock);
    } catch (const CancellationError &) {
        // Only the check below decides.
    }
    // Also after a sleep that ended normally: the wake-up may have been
    // queued just before the view went.
    if (token.isCancelled())
        co_return; // the view is gone, or a newer copy resets the icon itself
    m_justCopied = false;
    refresh();
}

void LogViewerView::shareLogFiles()
{
    const QStringList files = sinkLogFiles();
    if (!files.isEmpty())
        Pasteboard::setFileUris(files);
}

void LogViewerView::confirmDelete()
{
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setIcon(QMessageBox::Warning);
    box->setWindowTitle(QStringLiteral("Delete this app's log files?"));
    box->setText(QStringLiteral("Delete this app's log files?"));
    box->setInformativeText(QStringLiteral("Removes this app's current and rotated log files. Logs belonging to other "
                                           "apps in the same folder are not affected. This cannot be undone."));
    QPushButton *deleteButton = box->addButton(QStringLiteral("Delete Logs"), QMessageBox::DestructiveRole);
    deleteButton->setObjectName(QStringLiteral("deleteLogsButton"));
    QPushButton *cancelButton = box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    box->setDefaultButton(cancelButton);
    box->setWindowModality(Qt::WindowModal);
    connect(deleteButton, &QPushButton::clicked, this, &LogViewerView::deleteLogs);
    box->open();
}

void LogViewerView::deleteLogs()
{
    m_deleteTask.start([this](CancelToken token) { return clearAndReload(token); });
}

QCoro::Task<> LogViewerView::clearAndReload(CancelToken token)
{
    if (const std::shared_ptr<RotatingFileLogSink> sink = Log::shared().fileSink()) {
        // The sink's clearing waits for its queue: keep that off the main thread.
        auto clearing = runInBackground([sink] { sink->clearLogs(); });
        co_await std::move(clearing);
    }
    Log::shared().info("log", QStringLiteral("log cleared by user"));
    if (token.isCancelled())
        co_return;
    reload();
}

void LogViewerView::refresh()
{
    const QStringList sinkFiles = sinkLogFiles();
    m_copyButton->setEnabled(!m_filteredLines.isEmpty());
    const QString copySymbol = m_justCopied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
    m_copyButton->setIcon(SystemImage::icon(copySymbol));
    m_copyButton->setProperty("symbol", copySymbol);
    m_shareButton->setEnabled(!sinkFiles.isEmpty());
    m_deleteButton->setEnabled(!sinkFiles.isEmpty());

    if (m_isTail) {
        m_countLabel->setText(QStringLiteral("%1 of %2 lines · newest")
                                  .arg(grouped(m_filteredLines.size()), grouped(m_totalLines)));
        m_tailLabel->setText(QStringLiteral("Showing the newest %1 of %2 lines.")
                                 .arg(grouped(m_rawLines.size()), grouped(m_totalLines)));
    } else {
        m_countLabel->setText(
            QStringLiteral("%1 of %2").arg(grouped(m_filteredLines.size()), grouped(m_rawLines.size())));
    }
    m_tailRow->setVisible(m_isTail);
    m_loadWholeButton->setEnabled(!m_isLoading);

    if (!m_rawLines.isEmpty()) {
        m_lineArea->setCurrentWidget(m_textView);
        m_textView->apply(m_filteredLines, m_filterVersion, m_autoTail,
                          {m_style.effectiveErrorColor(), m_style.effectiveInfoColor(), m_style.effectiveDebugColor()});
    } else {
        m_lineArea->setCurrentWidget(m_emptyState);
    }
    // While the first read runs there is nothing worth showing under the badge.
    m_lineArea->setVisible(!(m_isLoading && m_rawLines.isEmpty()));
    m_loadingBadge->setVisible(m_isLoading);
    m_loadingBadge->raise();
    Q_EMIT stateChanged();
}

} // namespace quil
