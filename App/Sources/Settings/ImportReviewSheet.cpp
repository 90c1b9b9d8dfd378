/*
 * Lays out the review dialog and runs the import from it. The subclass calls build() first,
 * because that creates the list which the section methods fill; performImport() then hands the
 * store to the subclass's runImport(). The result leaves by one of two paths: the rejected signal
 * reports false, while a finished import reports true and closes with the signals blocked. A
 * failure reports nothing and leaves the button enabled for another try.
 */
#include "Settings/ImportReviewSheet.h"

#include "Settings/LegacyPrefsPlan.h"

#include <QuilPlatform/PlatformError.h>

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace quil {

ImportReviewSheet::ImportReviewSheet(SettingsImportStore store, std::function<void(bool)> onDone, QWidget *parent)
    : QDialog(parent)
    , m_store(std::move(store))
    , m_onDone(std::move(onDone))
{
    setWindowModality(Qt::WindowModal);
    setMinimumSize(560, 480);
}

QString ImportReviewSheet::footerHint()
{
    return QStringLiteral("A copy of this computer's current settings is kept first — Settings ▸ General ▸ Undo Last Import "
                          "puts them back.");
}

void ImportReviewSheet::build(const QString &title, const QString &subtitle, int importCount)
{
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    layout->setSpacing(12);
    layout->setContentsMargins(20, 20, 20, 20);

    m_title = new QLabel(title, this);
    QFont titleFont = m_title->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_title->setFont(titleFont);
    layout->addWidget(m_title);

    m_subtitle = new QLabel(subtitle, this);
    m_subtitle->setObjectName(QStringLiteral("reviewSubtitle"));
    m_subtitle->setWordWrap(true);
    m_subtitle->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_subtitle);

    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("reviewList"));
    m_list->setColumnCount(2);
    m_list->setHeaderHidden(true);
    m_list->setRootIsDecorated(false);
    m_list->setMinimumHeight(320);
    // The first column grows to its longest entry, so keys are not cut off.
    m_list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    layout->addWidget(m_list, 1);

    m_footer = new QLabel(footerHint(), this);
    m_footer->setObjectName(QStringLiteral("reviewFooter"));
    m_footer->setWordWrap(true);
    m_footer->setForegroundRole(QPalette::PlaceholderText);
    layout->addWidget(m_footer);

    auto *row = new QHBoxLayout;
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("reviewCancel"));
    m_import = new QPushButton(QStringLiteral("Import %1 Settings").arg(importCount), this);
    m_import->setObjectName(QStringLiteral("reviewImport"));
    m_import->setDefault(true);
    // With nothing to import the sheet can still be read, but only Cancel is left to press.
    m_import->setEnabled(importCount > 0);
    row->addWidget(cancel);
    row->addStretch(1);
    row->addWidget(m_import);
    layout->addLayout(row);

    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_import, &QPushButton::clicked, this, &ImportReviewSheet::performImport);
    // Escape and closing the window count as Cancel.
    connect(this, &QDialog::rejected, this, [this] {
        // The callback may be empty, and calling an empty std::function throws.
        if (m_onDone)
            m_onDone(false);
    });
}

void ImportReviewSheet::addValuesSection(const QVariantMap &values)
{
    QList<std::pair<QString, QString>> rows;
    // QVariantMap iterates in ascending key order, so the rows need no sorting.
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        rows.append({it.key(), legacyValueText(it.value())});
    auto *section = new QTreeWidgetItem(m_list, {QStringLiteral("Will be imported (%1)").arg(values.size())});
    // The view keeps the spanning, so it can be set only once the item is in the tree;
    // constructing it with the list as parent has done that.
    section->setFirstColumnSpanned(true);
    for (const auto &[key, value] : rows)
        new QTreeWidgetItem(section, {key, value});
    section->setExpanded(true);
}

void ImportReviewSheet::addRowsSection(const QString &header, const QList<std::pair<QString, QString>> &rows)
{
    // Without rows the header is left out too, unlike the values section, which appears even as
    // "Will be imported (0)".
    if (rows.isEmpty())
        return;
    auto *section = new QTreeWidgetItem(m_list, {header});
    section->setFirstColumnSpanned(true);
    for (const auto &[label, value] : rows) {
        auto *item = new QTreeWidgetItem(section, {label, value});
        // A row without a value uses the full width, so long text need not fit the first column.
        if (value.isEmpty())
            item->setFirstColumnSpanned(true);
    }
    section->setExpanded(true);
}

void ImportReviewSheet::addTextSection(const QString &header, const QString &text)
{
    if (text.isEmpty())
        return;
    // The text goes in as a label with an empty value, which makes addRowsSection() span it.
    addRowsSection(header, {{text, QString()}});
}

void ImportReviewSheet::performImport()
{
    try {
        runImport(m_store);
    } catch (const PlatformError &error) {
        // Only PlatformError becomes a message in the footer; other exceptions pass through to the
        // caller.
        showFailure(failurePrefix() + error.description());
        return;
    }
    // Forgets the reason left by an earlier failed try before the callback runs, so failure() is
    // empty by then.
    m_failure.reset();
    if (m_onDone)
        m_onDone(true);
    // Closing after an import is no Cancel.
    const QSignalBlocker quiet(this);
    // The blocked signals include accepted and finished, so the callback is the only notice of a
    // successful import.
    accept();
}

void ImportReviewSheet::showFailure(const QString &text)
{
    m_failure = text;
    m_footer->setText(text);
    QPalette palette = m_footer->palette();
    palette.setColor(QPalette::WindowText, Qt::red);
    m_footer->setPalette(palette);
    // The footer was drawn in the placeholder role; without this switch the red set for WindowText
    // would not show.
    m_footer->setForegroundRole(QPalette::WindowText);
}

} // namespace quil
