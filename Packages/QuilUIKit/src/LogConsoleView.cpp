/*
 * Lists the entries of an in-memory log sink, filtered by level, category and search text, with
 * buttons to copy, clear and reveal the log. Each filter control stores its value and calls
 * rebuild(), as does the sink when its entries change. rebuild() refills m_shown, resets the list
 * model that reads it, then updates the category choices and the line count. The level picker
 * reaches further than this view, as it also sets the application's logging level.
 */
#include "QuilUIKit/LogConsoleView.h"

#include "QuilUIKit/LogRow.h"

#include <QuilLog/Log.h>
#include <QuilLog/MemoryLogSink.h>

#include <QuilPlatform/Pasteboard.h>
#include <QuilPlatform/Workspace.h>

#include <QAbstractListModel>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QSet>
#include <QShowEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

// The shown entries for the list, which builds only the rows in sight.
class LogConsoleView::Model final : public QAbstractListModel {
public:
    // Keeps a reference to the view's own list, not a copy. Whoever changes that list must call
    // reset() afterwards, or the QListView goes on with the old row count.
    Model(const QList<LogEntry> &shown, QObject *parent) : QAbstractListModel(parent), m_shown(shown) {}

    // A flat list: rows have no children, so a valid parent has none to count.
    int rowCount(const QModelIndex &parent) const override { return parent.isValid() ? 0 : int(m_shown.size()); }

    QVariant data(const QModelIndex &index, int role) const override
    {
        // The upper bound covers an index made before m_shown became shorter.
        if (!index.isValid() || index.row() >= m_shown.size())
            return {};
        const LogEntry &entry = m_shown[index.row()];
        switch (role) {
        case Qt::DisplayRole:
            return entry.lineText();
        case Qt::FontRole:
            return LogRow::font();
        case Qt::ForegroundRole:
            return LogRow::colorFor(entry.level, m_palette);
        default:
            return {};
        }
    }

    // The palette is handed in because the model is no widget and has none of its own; data()
    // needs it for the level colours. A full reset also drops the selection in the list.
    void reset(const QPalette &palette)
    {
        beginResetModel();
        m_palette = palette;
        endResetModel();
    }

private:
    const QList<LogEntry> &m_shown;
    QPalette m_palette;
};

namespace {

// A path on one line, shortened in the middle when it does not fit.
class ElidedPathLabel final : public QLabel {
public:
    ElidedPathLabel(QString path, QWidget *parent) : QLabel(parent), m_path(std::move(path))
    {
        setToolTip(m_path);
        // The text's width is ignored in the layout, so a long path cannot widen the window, and
        // replacing the text on a resize does not disturb the width it was fitted to.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(m_path);
    }

protected:
    void resizeEvent(QResizeEvent *event) override
    {
        QLabel::resizeEvent(event);
        // Cut anew from the full path each time, so letters come back when the label grows.
        setText(fontMetrics().elidedText(m_path, Qt::ElideMiddle, width()));
    }

private:
    QString m_path;
};

} // namespace

// The sink must exist for as long as this view uses it, from the first rebuild() below on.
// Controls get their starting values before their signals are connected, so building the console
// neither writes the logging level nor filters too early.
LogConsoleView::LogConsoleView(MemoryLogSink *sink, std::optional<QString> file, QWidget *parent)
    : QWidget(parent), m_sink(sink), m_file(std::move(file)), m_minLevel(Log::shared().minimumLevel())
{
    setObjectName(QStringLiteral("logConsole"));
    auto *column = new QVBoxLayout(this);
    column->setSpacing(6);

    auto *toolbar = new QHBoxLayout;
    toolbar->setSpacing(8);
    m_levelPicker = new QComboBox(this);
    m_levelPicker->setObjectName(QStringLiteral("levelPicker"));
    for (const LogLevel level : kAllLogLevels)
        m_levelPicker->addItem(logLevelLabel(level), rawValue(level));
    // The row number serves as the level's raw value, here and in the change handler, so
    // kAllLogLevels has to run in raw value order starting at 0.
    m_levelPicker->setCurrentIndex(rawValue(m_minLevel));
    m_levelPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_categoryPicker = new QComboBox(this);
    m_categoryPicker->setObjectName(QStringLiteral("categoryPicker"));
    m_categoryPicker->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    m_searchField = new QLineEdit(this);
    m_searchField->setObjectName(QStringLiteral("searchField"));
    m_searchField->setPlaceholderText(QStringLiteral("Filter"));
    m_searchField->setMinimumWidth(120);
    m_autoscrollBox = new QCheckBox(QStringLiteral("Auto-scroll"), this);
    m_autoscrollBox->setObjectName(QStringLiteral("autoscrollBox"));
    m_autoscrollBox->setChecked(true);
    m_copyButton = new QPushButton(QStringLiteral("Copy All"), this);
    m_copyButton->setObjectName(QStringLiteral("copyAllButton"));
    m_clearButton = new QPushButton(QStringLiteral("Clear"), this);
    m_clearButton->setObjectName(QStringLiteral("clearButton"));
    // The casts give the braced list one common element type, which the loop needs.
    for (QWidget *control : {static_cast<QWidget *>(m_levelPicker), static_cast<QWidget *>(m_categoryPicker),
                             static_cast<QWidget *>(m_searchField), static_cast<QWidget *>(m_autoscrollBox)})
        toolbar->addWidget(control);
    toolbar->addStretch(1);
    toolbar->addWidget(m_copyButton);
    toolbar->addWidget(m_clearButton);
    if (m_file) {
        m_revealButton = new QPushButton(QStringLiteral("Reveal"), this);
        m_revealButton->setObjectName(QStringLiteral("revealButton"));
        toolbar->addWidget(m_revealButton);
    }
    column->addLayout(toolbar);

    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("logList"));
    // The list measures one row and uses that size for all, which keeps a long log quick to lay
    // out.
    m_list->setUniformItemSizes(true);
    m_list->setSelectionMode(QAbstractItemView::ExtendedSelection);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSpacing(0);
    m_list->setStyleSheet(QStringLiteral("QListView { background: palette(base); border: 1px solid palette(mid);"
                                         " border-radius: 5px; padding: 6px; }"));
    m_model = new Model(m_shown, this);
    m_list->setModel(m_model);
    column->addWidget(m_list, 1);

    auto *footer = new QHBoxLayout;
    m_countLabel = new QLabel(this);
    m_countLabel->setObjectName(QStringLiteral("countLabel"));
    QFont caption = font();
    // One point smaller than the widget's font, but at least 6: 10 becomes 9.
    caption.setPointSizeF(std::max<qreal>(caption.pointSizeF() - 1, 6));
    m_countLabel->setFont(caption);
    m_countLabel->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
    footer->addWidget(m_countLabel);
    if (m_file) {
        footer->addStretch(1);
        m_pathLabel = new ElidedPathLabel(*m_file, this);
        m_pathLabel->setObjectName(QStringLiteral("pathLabel"));
        m_pathLabel->setFont(caption);
        m_pathLabel->setStyleSheet(QStringLiteral("color: palette(placeholder-text);"));
        footer->addWidget(m_pathLabel, 1);
    }
    column->addLayout(footer);

    connect(m_levelPicker, &QComboBox::currentIndexChanged, this, [this](int index) {
        // An index without a level, such as -1 for no choice, falls back to Info.
        m_minLevel = logLevelFromRawValue(index).value_or(LogLevel::Info);
        // The console's level is the application's logging level.
        Log::shared().setMinimumLevel(m_minLevel);
        rebuild();
    });
    // Sent for the user's own picks only, so refilling the picker in refreshCategories() cannot
    // change m_category.
    connect(m_categoryPicker, &QComboBox::activated, this, [this](int index) {
        m_category = m_categoryPicker->itemText(index);
        rebuild();
    });
    connect(m_searchField, &QLineEdit::textChanged, this, [this](const QString &text) {
        m_search = text;
        rebuild();
    });
    connect(m_autoscrollBox, &QCheckBox::toggled, this, [this](bool on) { m_autoscroll = on; });
    connect(m_copyButton, &QPushButton::clicked, this, &LogConsoleView::copyAll);
    // Acts on the sink, so the entries go for everything that reads it and not just for this view.
    connect(m_clearButton, &QPushButton::clicked, m_sink, &MemoryLogSink::clear);
    if (m_revealButton)
        connect(m_revealButton, &QPushButton::clicked, this, &LogConsoleView::reveal);
    connect(m_sink, &MemoryLogSink::entriesChanged, this, &LogConsoleView::rebuild);

    // Comes last because it uses the model, the list, the category picker and the count label.
    rebuild();
}

LogConsoleView::~LogConsoleView() = default;

// An entry has to pass all three filters. A level equal to minLevel passes, and one that compares
// greater is dropped. The search ignores case and looks in message and category, so "net" finds an
// entry of category "Network" whatever its message says.
bool LogConsoleView::matches(const LogEntry &entry, LogLevel minLevel, const QString &category, const QString &search)
{
    if (entry.level > minLevel)
        return false;
    if (category != kAllCategories && entry.category != category)
        return false;
    if (search.isEmpty())
        return true;
    return entry.message.contains(search, Qt::CaseInsensitive) || entry.category.contains(search, Qt::CaseInsensitive);
}

// Taken from all entries of the sink, not from the filtered ones, so a narrow level or search does
// not remove choices. The set drops duplicates but has no order, hence the sort; the entry for all
// categories is put in front afterwards to stay first.
QStringList LogConsoleView::categories() const
{
    QSet<QString> seen;
    for (const LogEntry &entry : m_sink->entries())
        seen.insert(entry.category);
    QStringList sorted(seen.cbegin(), seen.cend());
    std::sort(sorted.begin(), sorted.end());
    sorted.prepend(kAllCategories);
    return sorted;
}

void LogConsoleView::refreshCategories()
{
    const QStringList offered = categories();
    QStringList current;
    for (int i = 0; i < m_categoryPicker->count(); ++i)
        current.append(m_categoryPicker->itemText(i));
    // Most new entries bring no new category; leaving the picker alone then avoids disturbing it
    // while the user has it open.
    if (current == offered)
        return;
    const QSignalBlocker blocker(m_categoryPicker);
    m_categoryPicker->clear();
    m_categoryPicker->addItems(offered);
    // A category without entries gives -1 and an empty picker. m_category is kept, so the choice
    // shows again once such an entry arrives.
    m_categoryPicker->setCurrentIndex(int(offered.indexOf(m_category)));
}

void LogConsoleView::rebuild()
{
    // Remembered before the list is emptied, to tell below whether the number of rows changed.
    const qsizetype before = m_shown.size();
    m_shown.clear();
    for (const LogEntry &entry : m_sink->entries()) {
        if (matches(entry, m_minLevel, m_category, m_search))
            m_shown.append(entry);
    }
    // Follows the refill directly, as the list view knows nothing of the new rows until the model
    // is reset.
    m_model->reset(m_list->palette());
    refreshCategories();
    // Shown against held: 12 matches among 340 entries read "12 of 340 lines".
    m_countLabel->setText(QStringLiteral("%1 of %2 lines").arg(m_shown.size()).arg(m_sink->entries().size()));
    // Follow the newest row only when the number of rows changed.
    if (m_shown.size() != before && !m_shown.isEmpty() && m_autoscroll)
        m_list->scrollToBottom();
}

// Scrolls again on showing, since rows may have arrived while the list was hidden and not laid
// out.
void LogConsoleView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (m_autoscroll && !m_shown.isEmpty())
        m_list->scrollToBottom();
}

// Copies the rows that pass the filters, whatever is selected in the list.
void LogConsoleView::copyAll()
{
    Pasteboard::setText(joinedLines(m_shown));
}

void LogConsoleView::reveal()
{
    if (!m_file)
        return;
    // The log file may not be there, for example before anything was written; its folder is
    // revealed instead. For "/logs/app.log" that is "/logs".
    const QFileInfo info(*m_file);
    if (info.exists())
        Workspace::revealFiles({info.absoluteFilePath()});
    else
        Workspace::revealFiles({info.absolutePath()});
}

} // namespace quil
