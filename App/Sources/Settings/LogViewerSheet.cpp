/*
 * Puts the log view in a dialog that frees itself, and opens it over the window of the widget that
 * asked.
 */
#include "Settings/LogViewerSheet.h"

#include <QuilUIKit/LogViewerView.h>

#include <QVBoxLayout>

namespace quil {

LogViewerSheet::LogViewerSheet(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("logViewerSheet"));
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Log"));
    setMinimumSize(720, 480);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(new LogViewerView(std::nullopt, this));
}

// The returned pointer is valid only until the sheet is closed and deleted.
LogViewerSheet *LogViewerSheet::open(QWidget *over)
{
    auto *sheet = new LogViewerSheet(over->window());
    sheet->setWindowModality(Qt::WindowModal);
    // Qualified, because the static open() of this class hides the one in QDialog.
    sheet->QDialog::open();
    return sheet;
}

} // namespace quil
