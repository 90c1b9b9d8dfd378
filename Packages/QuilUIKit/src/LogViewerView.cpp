/*
 * Shows a log with a search field, level toggles, a line count and buttons to copy, share, reload
 * and delete. User actions go to the model, the model's stateChanged leads to refresh, and refresh
 * sets the widgets from the model again, so the widgets hold no state of their own to keep in
 * step. The constructor builds the layout without reading the log; reading starts when the widget
 * is shown. Styling goes through the palette, which the style sheets refer to, and through the
 * line colours handed to the text view.
 */
#include "QuilUIKit/LogViewerView.h"

#include "QuilUIKit/MacLogTextView.h"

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

// Adds the separators of the default locale: 12345 becomes "12,345" in US English.
QString grouped(qint64 number)
{
    return QLocale().toString(number);
}

// Sizes are relative to the widget's own font and never fall below 6 points: 13 with a delta of -2
// gives 11, and 7 with -2 gives 6. The floor also keeps the size positive, as setPointSizeF
// requires.
QFont captionFont(const QWidget *widget, qreal delta, bool bold = false)
{
    QFont font = widget->font();
    font.setPointSizeF(std::max<qreal>(font.pointSizeF() + delta, 6));
    font.setBold(bold);
    return font;
}

// Names a palette role instead of a colour, so the text follows the palette that applyStyle sets.
QString secondaryStyle()
{
    return QStringLiteral("color: palette(placeholder-text);");
}

// A centred note over the line area: icon, title and text, named "<prefix>State",
// "<prefix>Title" and "<prefix>Text".
QWidget *placeholder(QWidget *parent, const QString &prefix, const QString &symbol, const QString &title,
                     const QString &text)
{
    auto *note = new QWidget(parent);
    note->setObjectName(prefix + QStringLiteral("State"));
    auto *column = new QVBoxLayout(note);
    column->setSpacing(12);
    // This stretch and the equal one at the end keep the note in the middle of the height.
    column->addStretch(1);
    auto *icon = new QLabel(note);
    icon->setPixmap(SystemImage::icon(symbol).pixmap(48, 48));
    icon->setAlignment(Qt::AlignCenter);
    auto *titleLabel = new QLabel(title, note);
    titleLabel->setObjectName(prefix + QStringLiteral("Title"));
    titleLabel->setFont(captionFont(parent, 1, true));
    titleLabel->setAlignment(Qt::AlignCenter);
    auto *textLabel = new QLabel(text, note);
    // The constructor looks up the error note's label by this name to fill in its text later.
    textLabel->setObjectName(prefix + QStringLiteral("Text"));
    textLabel->setFont(captionFont(parent, -1));
    textLabel->setStyleSheet(secondaryStyle());
    textLabel->setAlignment(Qt::AlignCenter);
    for (QLabel *label : {icon, titleLabel, textLabel})
        column->addWidget(label);
    column->addStretch(1);
    return note;
}

QToolButton *toolButton(QWidget *parent, const QString &objectName, const QString &symbol, const QString &toolTip)
{
    auto *button = new QToolButton(parent);
    button->setObjectName(objectName);
    button->setIcon(SystemImage::icon(symbol));
    // Keeps the symbol's name beside the icon. Code that changes the icon must set both, as
    // refresh does for the copy button.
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
    // Set before the signal is connected, so no toggled signal reaches restyle for it; the direct
    // call further down gives the button its first look.
    button->setChecked(true);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setFont(captionFont(parent, -1, true));
    const auto restyle = [button, color](bool on) {
        const QString symbol = on ? QStringLiteral("checkmark") : QStringLiteral("eye.slash");
        button->setIcon(SystemImage::icon(symbol));
        button->setProperty("symbol", symbol);
        // The alpha has to survive the way into the style sheet, hence the HexArgb names below:
        // red at 0.6 becomes "#99ff0000", and at 0.4 "#66ff0000".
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
    // With the button as context, the connection ends with it and restyle never runs on a deleted
    // button.
    QObject::connect(button, &QToolButton::toggled, button, restyle);
    return button;
}

} // namespace

// Uses the system clock and the real file reader; the other constructor does the work and lets a
// caller supply both.
LogViewerView::LogViewerView(std::optional<QString> overrideFile, QWidget *parent)
    : LogViewerView(std::move(overrideFile), Clock::system(), &LogViewerModel::readWithDefaults, parent)
{
}

LogViewerView::LogViewerView(std::optional<QString> overrideFile, Clock &clock, Reader reader, QWidget *parent)
    : QWidget(parent), m_model(new LogViewerModel(std::move(overrideFile), clock, std::move(reader), this))
{
    setWindowTitle(QStringLiteral("Logs"));
    setObjectName(QStringLiteral("logViewer"));
    // Without this a child widget does not paint its own background, and the Window colour chosen
    // in applyStyle would not show.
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
    // The default role makes Enter press a button only inside a QDialog. This view is a plain
    // widget, so the shortcuts further down do that work.
    m_doneButton->setDefault(true);
    // The casts give the list a single element type, which a braced list in a range-for needs.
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

    // The label and button share a widget of their own, so refresh can hide the row in one step
    // when the whole log is shown.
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
    // A grid allows two items in one cell. The line area and the loading badge both go into cell
    // 0, 0, so that the badge lies over the lines.
    auto *areaLayout = new QGridLayout(area);
    areaLayout->setContentsMargins(0, 0, 0, 0);
    // Shows one of three pages, which refresh picks: the lines, the note for an empty log or the
    // note for an error.
    m_lineArea = new QStackedWidget(area);
    m_textView = new MacLogTextView(m_lineArea);
    m_emptyState = placeholder(m_lineArea, QStringLiteral("empty"), QStringLiteral("doc.text"),
                               QStringLiteral("No Log Lines"),
                               QStringLiteral("No content in the current log file yet.\n"
                                              "Restart the app or take an action to generate entries."));
    // Starts without text, since refresh fills in the model's message when there is one.
    m_errorState = placeholder(m_lineArea, QStringLiteral("error"), QStringLiteral("exclamationmark.triangle"),
                               QStringLiteral("Log Not Readable"), QString());
    // The name is the prefix "error" plus the "Text" that placeholder adds. If either changes, the
    // lookup finds nothing and the next line uses a null pointer.
    m_errorText = m_errorState->findChild<QLabel *>(QStringLiteral("errorText"));
    m_errorText->setWordWrap(true);
    m_lineArea->addWidget(m_textView);
    m_lineArea->addWidget(m_emptyState);
    m_lineArea->addWidget(m_errorState);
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
    // The signal goes out before the window closes, so listeners hear of it while the view is
    // still up. It is the top-level window that closes, which may be one that holds more than this
    // view.
    connect(m_doneButton, &QPushButton::clicked, this, [this] {
        Q_EMIT dismissed();
        window()->close();
    });
    // Return is on the main keyboard and Enter on the keypad; Qt treats them as two keys.
    for (const auto key : {Qt::Key_Return, Qt::Key_Enter}) {
        auto *shortcut = new QShortcut(QKeySequence(key), this);
        // Limits the shortcut to times when the focus is in this view or one of its children, so
        // other parts of the same window keep their own use of the key.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        // Goes through the button's click, so the keys take the same path as the mouse.
        connect(shortcut, &QShortcut::activated, m_doneButton, &QPushButton::click);
    }
    connect(m_filterField, &QLineEdit::textChanged, this, &LogViewerView::setSearchText);
    // One signal covers each kind of model change, so refresh cannot tell what changed and sets
    // everything.
    connect(m_model, &LogViewerModel::stateChanged, this, &LogViewerView::refresh);
    connect(m_errorToggle, &QToolButton::toggled, this, &LogViewerView::setShowError);
    connect(m_infoToggle, &QToolButton::toggled, this, &LogViewerView::setShowInfo);
    connect(m_debugToggle, &QToolButton::toggled, this, &LogViewerView::setShowDebug);
    connect(m_loadWholeButton, &QPushButton::clicked, this, &LogViewerView::loadWholeLog);

    // The model has not sent a signal yet, so both are called once by hand to give the widgets
    // their first colours, texts and visibility.
    applyStyle();
    refresh();
}

LogViewerView::~LogViewerView()
{
    // The model goes with the children, after the widgets it would refresh.
    disconnect(m_model, nullptr, this, nullptr);
}

// An equal style returns early, which spares the text view a rebuild.
void LogViewerView::setLogViewerStyle(const LogViewerStyle &style)
{
    if (m_style == style)
        return;
    m_style = style;
    applyStyle();
    // New line colours: the text view rebuilds only for a new version.
    m_model->bumpFilterVersion();
}

void LogViewerView::applyStyle()
{
    // Starts afresh from the parent's palette, or the default one without a parent. A colour from
    // an earlier style therefore does not linger when the new style leaves it out.
    QPalette palette = parentWidget() ? parentWidget()->palette() : QPalette();
    if (m_style.colorScheme) {
        const bool dark = *m_style.colorScheme == LogViewerStyle::ColorScheme::Dark;
        const QColor window = dark ? QColor(0x2b, 0x2b, 0x2b) : QColor(0xf5, 0xf5, 0xf5);
        const QColor text = dark ? QColor(0xf0, 0xf0, 0xf0) : QColor(0x1a, 0x1a, 0x1a);
        const QColor base = dark ? QColor(0x1e, 0x1e, 0x1e) : QColor(Qt::white);
        // Without a colour group, setColor sets the active, inactive and disabled groups alike.
        palette.setColor(QPalette::Window, window);
        palette.setColor(QPalette::WindowText, text);
        palette.setColor(QPalette::Base, base);
        palette.setColor(QPalette::Text, text);
        palette.setColor(QPalette::Button, window);
        palette.setColor(QPalette::ButtonText, text);
    }
    if (m_style.tint)
        palette.setColor(QPalette::Highlight, *m_style.tint);
    // Comes last because it reads the Base colour that the scheme may just have set. A dark scheme
    // without a background of its own ends with 0x1e in each channel; a given background wins over
    // that.
    palette.setColor(QPalette::Window, m_style.background.value_or(palette.color(QPalette::Base)));
    setPalette(palette);
}

void LogViewerView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Spontaneous events come from the window system, for example when a minimised window is
    // restored. Only a show from within the program reads the log again.
    if (event->spontaneous())
        return;
    m_model->reload();
    // Adds a filter pass after the debounce delay, besides the one that the load starts when it
    // ends.
    m_model->startDebounce();
}

// Serves both typing and calls from code. If code passes "abc" while the field is empty, setText
// comes back in with "abc" and that inner call hands it to the model; the outer call then finds
// the model's text unchanged and has no effect.
void LogViewerView::setSearchText(const QString &text)
{
    if (m_filterField->text() != text)
        m_filterField->setText(text); // comes back here through textChanged
    m_model->setSearchText(text);
}

// The model's call also raises the copied mark, which refresh shows as a check mark on the button.
void LogViewerView::copyFilteredLines()
{
    Pasteboard::setText(m_model->copyFilteredLines());
}

void LogViewerView::shareLogFiles()
{
    const QStringList &files = m_model->logFiles();
    // With no files the clipboard keeps what it had.
    if (!files.isEmpty())
        Pasteboard::setFileUris(files);
}

void LogViewerView::confirmDelete()
{
    auto *box = new QMessageBox(this);
    box->setObjectName(QStringLiteral("deleteConfirmation"));
    // The box frees itself once closed, so no pointer to it is kept.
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
    // Return then cancels, and deleting takes a deliberate choice.
    box->setDefaultButton(cancelButton);
    box->setWindowModality(Qt::WindowModal);
    // Tied to the one button, so closing the box in any other way deletes nothing.
    connect(deleteButton, &QPushButton::clicked, this, &LogViewerView::deleteLogs);
    // Returns at once instead of waiting in a nested event loop; the answer arrives through the
    // connection above.
    box->open();
}

// Safe to call at any time and as often as needed, since it only copies model state into widgets.
// Setting a toggle to the value it already has sends no signal, and a real change comes back to a
// model setter that sees no difference, so there is no loop.
void LogViewerView::refresh()
{
    const LogViewerModel &model = *m_model;
    const QList<LogLine> &filtered = model.filteredLines();
    const QList<LogLine> &raw = model.rawLines();
    m_copyButton->setEnabled(!filtered.isEmpty());
    const QString copySymbol = model.justCopied() ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc");
    m_copyButton->setIcon(SystemImage::icon(copySymbol));
    m_copyButton->setProperty("symbol", copySymbol);
    // As the folder was last listed: refreshing never touches the disk.
    m_shareButton->setEnabled(!model.logFiles().isEmpty());
    m_deleteButton->setEnabled(!model.logFiles().isEmpty());
    m_errorToggle->setChecked(model.showError());
    m_infoToggle->setChecked(model.showInfo());
    m_debugToggle->setChecked(model.showDebug());

    // For a tail the full file's count is shown. With 2,000 lines read out of 50,000 and 30 that
    // pass the filter, the labels say "30 of 50,000 lines · newest" and "Showing the newest 2,000
    // of 50,000 lines." For a whole log of 2,000 lines it is "30 of 2,000".
    if (model.isTail()) {
        m_countLabel->setText(QStringLiteral("%1 of %2 lines · newest")
                                  .arg(grouped(filtered.size()), grouped(model.totalLines())));
        m_tailLabel->setText(QStringLiteral("Showing the newest %1 of %2 lines.")
                                 .arg(grouped(raw.size()), grouped(model.totalLines())));
    } else {
        m_countLabel->setText(QStringLiteral("%1 of %2").arg(grouped(filtered.size()), grouped(raw.size())));
    }
    m_tailRow->setVisible(model.isTail());
    // Off during a load, so that a second click does not start the same read again.
    m_loadWholeButton->setEnabled(!model.isLoading());

    // An error goes before lines, even when older lines are still held. Raw lines decide next, not
    // filtered ones: a filter that matches nothing gives an empty text view and not the note about
    // a log without content.
    if (model.errorText()) {
        m_errorText->setText(*model.errorText());
        m_lineArea->setCurrentWidget(m_errorState);
    } else if (!raw.isEmpty()) {
        m_lineArea->setCurrentWidget(m_textView);
        m_textView->apply(filtered, model.filterVersion(), model.autoTail(),
                          {m_style.effectiveErrorColor(), m_style.effectiveInfoColor(), m_style.effectiveDebugColor()});
    } else {
        m_lineArea->setCurrentWidget(m_emptyState);
    }
    // While the first read runs there is nothing worth showing under the badge.
    m_lineArea->setVisible(!(model.isLoading() && raw.isEmpty()));
    m_loadingBadge->setVisible(model.isLoading());
    // The badge shares its cell with the line area and must stay on top of it.
    m_loadingBadge->raise();
    // Sent last, so a listener finds the widgets already matching the model.
    Q_EMIT stateChanged();
}

} // namespace quil
