/*
 * Compares the stored settings with the factory catalogue and shows the result as a tree, a
 * summary line and a text for the clipboard. The comparison is held in m_rows, taken at
 * construction and again by refresh; the tree, the summary, the report and the log line all read
 * that one snapshot. Whatever changes the rows or the copied state calls fill, which rebuilds the
 * display from the members.
 */
#include "Settings/FactoryChangesView.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/UserDefaults.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QSysInfo>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quil {

// The rows are compared before any widget exists. fill() has to come last, because it writes to
// the summary, the copy button and the tree made above it.
FactoryChangesView::FactoryChangesView(UserDefaults &defaults, std::function<void()> onDone, QWidget *parent)
    : QDialog(parent)
    , m_defaults(defaults)
    , m_onDone(std::move(onDone))
    , m_rows(PrefsDiff::compare(readOwnPrefsDomain(defaults), PrefsDiff::factoryCatalogue()))
{
    setObjectName(QStringLiteral("factoryChanges"));
    setWindowTitle(QStringLiteral("Changes from Factory Settings"));
    setWindowModality(Qt::WindowModal);
    setMinimumSize(600, 520);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);

    auto *title = new QLabel(QStringLiteral("Changes from Factory Settings"), this);
    QFont font = title->font();
    font.setBold(true);
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    layout->addWidget(title);

    m_summary = new QLabel(this);
    m_summary->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_summary);

    m_list = new QTreeWidget(this);
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setMinimumHeight(360);
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);
    // fill() destroys the items, so whether the group of unchanged settings stands open is kept in
    // m_showSame. Other headings also send this signal and are ignored by the comparison.
    connect(m_list, &QTreeWidget::itemExpanded, this, [this](QTreeWidgetItem *item) {
        if (item == m_sameGroup)
            m_showSame = true;
    });
    connect(m_list, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem *item) {
        if (item == m_sameGroup)
            m_showSame = false;
    });

    auto *buttons = new QHBoxLayout;
    m_copy = new QPushButton(this);
    m_copy->setObjectName(QStringLiteral("copyReport"));
    auto *refreshButton = new QPushButton(QStringLiteral("Refresh"), this);
    auto *done = new QPushButton(QStringLiteral("Done"), this);
    done->setDefault(true);
    buttons->addWidget(m_copy);
    buttons->addWidget(refreshButton);
    buttons->addStretch(1);
    buttons->addWidget(done);
    layout->addLayout(buttons);
    connect(m_copy, &QPushButton::clicked, this, &FactoryChangesView::copyReport);
    connect(refreshButton, &QPushButton::clicked, this, &FactoryChangesView::refresh);
    // Done does not close the dialog itself; that is left to the callback. Calling an empty
    // std::function would throw, hence the test.
    connect(done, &QPushButton::clicked, this, [this] {
        if (m_onDone)
            m_onDone();
    });
    fill();
}

// Counts the changed rows alone: with 3 changed, 5 same and 2 unknown it speaks of 3 settings. An
// empty list gives the same text as one without changes.
QString FactoryChangesView::summaryText(const QList<PrefsDiff::Row> &rows)
{
    const auto changed = std::count_if(rows.cbegin(), rows.cend(),
                                       [](const PrefsDiff::Row &row) { return row.status == PrefsDiff::Status::changed; });
    if (changed == 0)
        return QStringLiteral("No setting differs from a new install.");
    return QString::number(changed) + (changed == 1 ? QStringLiteral(" setting") : QStringLiteral(" settings")) +
           QStringLiteral(" differ from a new install.");
}

QString FactoryChangesView::reportHeader()
{
    const QString host = QSysInfo::machineHostName();
    return QStringLiteral("QuilVideo changes from factory — ") + (host.isEmpty() ? QStringLiteral("this computer") : host);
}

void FactoryChangesView::fill()
{
    m_summary->setText(summaryText(m_rows));
    m_copy->setText(m_copied ? QStringLiteral("Copied") : QStringLiteral("Copy as Text"));
    m_list->clear();
    // clear() has deleted the item this pointed to. It stays null when no stored setting equals
    // its factory value.
    m_sameGroup = nullptr;
    // The item is created inside the tree first, because the view holds the spanning and needs the
    // item to be there.
    const auto section = [this](const QString &title) {
        auto *item = new QTreeWidgetItem(m_list, {title});
        item->setFirstColumnSpanned(true);
        return item;
    };
    // Sets the order of the groups on screen; within a group the rows keep their order in m_rows.
    // The heading is made at the first changed row, so a group without changes shows none.
    for (const auto group : {PrefsDiff::Group::camera, PrefsDiff::Group::sales, PrefsDiff::Group::general}) {
        QTreeWidgetItem *header = nullptr;
        for (const auto &row : m_rows) {
            if (row.status != PrefsDiff::Status::changed || row.group != group)
                continue;
            if (!header)
                header = section(PrefsDiff::title(group));
            auto *item = new QTreeWidgetItem(header, {row.label, row.current});
            item->setToolTip(0, row.key + QStringLiteral(" · factory ") + row.factory.value_or(QStringLiteral("?")));
            // Each changed setting takes two lines: label and current value, then this dimmed one
            // with the key and the factory value, or "?" when there is none.
            auto *detail = new QTreeWidgetItem(header, {row.key + QStringLiteral(" · factory ") +
                                                        row.factory.value_or(QStringLiteral("?"))});
            detail->setFirstColumnSpanned(true);
            detail->setForeground(0, palette().brush(QPalette::PlaceholderText));
        }
        if (header)
            header->setExpanded(true);
    }
    // These point into m_rows, which must not be altered until the loops below are done.
    QList<const PrefsDiff::Row *> same, unknown;
    for (const auto &row : m_rows) {
        if (row.status == PrefsDiff::Status::sameAsFactory)
            same << &row;
        else if (row.status == PrefsDiff::Status::unknown)
            unknown << &row;
    }
    if (!same.isEmpty()) {
        m_sameGroup = section(QStringLiteral("Stored, same as factory (%1)").arg(same.size()));
        for (const auto *row : same)
            new QTreeWidgetItem(m_sameGroup, {row->label, row->current});
        // Restoring the remembered state is not a choice by the user, so the blocker keeps it from
        // the two handlers that write m_showSame.
        const QSignalBlocker quiet(m_list);
        m_sameGroup->setExpanded(m_showSame);
    }
    if (!unknown.isEmpty()) {
        auto *header = section(
            QStringLiteral("Other keys (%1) — window positions, section states, retired prefs").arg(unknown.size()));
        for (const auto *row : unknown)
            new QTreeWidgetItem(header, {row->key, row->current});
        header->setExpanded(true);
    }
}

// Copies the rows as they are shown, without reading the settings again. The button then says
// "Copied" until refresh().
void FactoryChangesView::copyReport()
{
    QGuiApplication::clipboard()->clear();
    QGuiApplication::clipboard()->setText(PrefsDiff::reportText(m_rows, reportHeader()));
    m_copied = true;
    fill();
}

void FactoryChangesView::refresh()
{
    m_rows = PrefsDiff::compare(readOwnPrefsDomain(m_defaults), PrefsDiff::factoryCatalogue());
    m_copied = false;
    fill();
}

void FactoryChangesView::logShown() const
{
    QStringList changed;
    for (const auto &row : m_rows) {
        if (row.status == PrefsDiff::Status::changed)
            changed << row.key + QLatin1Char('=') + row.current;
    }
    // The values are joined on after arg() has run, so a "%1" inside a stored value is logged as
    // it is. Two changes read "a=1, b=2".
    Log::shared().info("prefs", QStringLiteral("Show Changes from Factory: %1 changed — ").arg(changed.size()) +
                                    changed.join(QStringLiteral(", ")));
}

// Logs at each show event, not at construction, so a dialog that is built but not shown leaves no
// line.
void FactoryChangesView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    logShown();
}

} // namespace quil
