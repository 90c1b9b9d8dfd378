/*
 * Shows a folder path on one line that is cut to fit the row. The full text stays in m_pathText;
 * each resize makes elide() write a fresh shortened copy to the label, while the tool tip and the
 * button go on using the full path.
 */
#include "Settings/LocationRow.h"

#include "Jobs/RetentionSweeps.h"
#include "Settings/SettingsCaption.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace quil {

LocationRow::LocationRow(const QString &title, const QString &path, QWidget *parent)
    : QWidget(parent)
    , m_title(title)
    , m_pathText(path)
    , m_path(SettingsCaption::label(path, this))
    , m_reveal(new QPushButton(QStringLiteral("Reveal"), this))
{
    setObjectName(title);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    column->addWidget(new QLabel(title, this));
    auto *line = new QHBoxLayout;
    m_path->setObjectName(QStringLiteral("locationPath"));
    m_path->setWordWrap(false);
    m_path->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_path->setToolTip(path);
    // The row's width decides how much of the path shows, never the other way round.
    m_path->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    line->addWidget(m_path, 1);
    m_reveal->setObjectName(QStringLiteral("reveal"));
    // Passes the stored path, because the label's text may have an ellipsis in the middle.
    connect(m_reveal, &QPushButton::clicked, this, [this] { revealInFinder(m_pathText, true); });
    line->addWidget(m_reveal);
    column->addLayout(line);
}

void LocationRow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    elide();
}

void LocationRow::elide()
{
    // Starts from the full path each time, not from the label's text, so a row that is made wider
    // again gets back what it had lost.
    m_path->setText(m_path->fontMetrics().elidedText(m_pathText, Qt::ElideMiddle, std::max(0, m_path->width())));
}

} // namespace quil
