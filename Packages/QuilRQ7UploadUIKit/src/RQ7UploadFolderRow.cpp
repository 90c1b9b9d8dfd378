/*
 * Shows one folder setting as a title, a shortened path, a button to change it and a button to
 * open it. A path picked in the chooser is shown first and then handed to the store callback,
 * while setPath changes the display without storing. Each draw shortens the path to the width at
 * hand and starts a background look at whether it names a folder. The answer comes back to the
 * row, which turns the path red when there is no such folder.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadFolderRow.h"

#include "QuilRQ7UploadUIKit/RQ7Reveal.h"
#include "QuilRQ7UploadUIKit/RQ7Tint.h"

#include <QuilPlatform/Async.h>
#include <QuilPlatform/SystemImage.h>

#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>

#include <algorithm>

namespace quil {

RQ7UploadFolderRow::RQ7UploadFolderRow(QString title, QString path, Store store, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_store(std::move(store))
    , m_shown(new QLabel(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    row->addWidget(new QLabel(m_title + QLatin1Char(':'), this), 0, Qt::AlignVCenter);
    m_shown->setTextFormat(Qt::PlainText);
    m_shown->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_shown->setMinimumWidth(40);
    // With the width hint ignored, a long path cannot widen the row; the label takes the space
    // left over and the text is shortened to fit.
    m_shown->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    QFont small = m_shown->font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    m_shown->setFont(small);
    row->addWidget(m_shown, 1, Qt::AlignVCenter);
    row->addSpacing(4);
    auto *change = new QPushButton(QStringLiteral("Change\u2026"), this);
    change->setObjectName(QStringLiteral("change"));
    connect(change, &QPushButton::clicked, this, &RQ7UploadFolderRow::openChooser);
    row->addWidget(change, 0, Qt::AlignVCenter);
    auto *open = new QToolButton(this);
    open->setObjectName(QStringLiteral("showFolder"));
    open->setAutoRaise(true);
    open->setIcon(SystemImage::icon(QStringLiteral("folder")));
    open->setToolTip(QStringLiteral("Show ") + m_title + QStringLiteral(" in Files"));
    open->setAccessibleName(open->toolTip());
    connect(open, &QToolButton::clicked, this, [this] { RQ7Reveal::openFolder(RQ7Reveal::expandedPath(m_path)); });
    row->addWidget(open, 0, Qt::AlignVCenter);
    setPath(path);
}

void RQ7UploadFolderRow::setPath(const QString &path)
{
    if (path != m_path) {
        m_lookTask.cancel(); // an answer for the old path must not colour the new one
        // Back to unknown, so the new path is drawn in the normal colour until its own look has
        // answered.
        m_namesFolder.reset();
    }
    m_path = path;
    m_shown->setToolTip(path);
    update();
}

void RQ7UploadFolderRow::choose(const QString &folder)
{
    // Picking the folder already in use stores nothing.
    if (folder.isEmpty() || folder == m_path)
        return;
    setPath(folder);
    m_store(folder);
}

bool RQ7UploadFolderRow::namesFolder(const QString &path)
{
    return QFileInfo(RQ7Reveal::expandedPath(path)).isDir();
}

void RQ7UploadFolderRow::paintEvent(QPaintEvent *event)
{
    restyle();
    const QString elided = m_shown->fontMetrics().elidedText(m_path, Qt::ElideMiddle, std::max(40, m_shown->width()));
    // Setting the text asks for another draw, so it is set only when it differs; otherwise each
    // draw would cause the next.
    if (m_shown->text() != elided)
        m_shown->setText(elided);
    QWidget::paintEvent(event);
    // The folder is not watched: each draw has it looked at again.
    lookAgain();
}

void RQ7UploadFolderRow::restyle()
{
    // Until the first answer the path is not called missing.
    const bool missing = m_namesFolder == false;
    const QString style = QStringLiteral("color: %1").arg(styleColour(missing ? RQ7Tint::Red : RQ7Tint::Secondary));
    if (m_shown->styleSheet() != style)
        m_shown->setStyleSheet(style);
}

void RQ7UploadFolderRow::lookAgain()
{
    // One look at a time: draws during a slow one wait for its answer.
    if (m_lookTask.isRunning())
        return;
    m_lookTask.start([this](CancelToken token) { return lookFlow(m_path, std::move(token)); });
}

QCoro::Task<> RQ7UploadFolderRow::lookFlow(QString path, CancelToken token)
{
    // The check and the path are copied into the closure, so the background work does not touch
    // the row's fields.
    auto look = [check = m_check, path] { return check(path); };
    const bool names = co_await runInBackground(std::move(look));
    // The path may have changed during the wait; setPath then cancelled this look and its answer
    // no longer applies.
    if (token.isCancelled())
        co_return;
    // The usual end of the cycle: an unchanged answer causes no restyling, and so no further draw
    // from here.
    if (m_namesFolder == names)
        co_return;
    m_namesFolder = names;
    restyle();
}

void RQ7UploadFolderRow::openChooser()
{
    auto *chooser = new QFileDialog(this, QStringLiteral("Choose the %1 folder").arg(m_title),
                                    RQ7Reveal::expandedPath(m_path));
    chooser->setAttribute(Qt::WA_DeleteOnClose);
    chooser->setFileMode(QFileDialog::Directory);
    chooser->setOption(QFileDialog::ShowDirsOnly);
    connect(chooser, &QFileDialog::fileSelected, this, &RQ7UploadFolderRow::choose);
    // This returns at once, so the dialog lives on the heap and deletes itself on closing.
    // Cancelling selects no file, and the stored path stays.
    chooser->open();
}

} // namespace quil
