#include "QuilRQ7UploadUIKit/RQ7Section.h"

#include "QuilRQ7UploadUIKit/RQ7SectionWrapper.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace quil {

RQ7Section::RQ7Section(QString title, QWidget *rows, QWidget *accessory, QWidget *parent)
    : QWidget(parent)
    , m_title(std::move(title))
    , m_rows(rows)
    , m_accessory(accessory)
    , m_layout(new QVBoxLayout(this))
{
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_rows->setParent(this);
    if (m_accessory)
        m_accessory->setParent(this);
    rebuild();
}

bool RQ7Section::event(QEvent *event)
{
    // A new place may have another wrapper above it.
    if (event->type() == QEvent::ParentChange)
        rebuild();
    return QWidget::event(event);
}

void RQ7Section::rebuild()
{
    // The rows and accessory outlive any look they were given.
    m_rows->setParent(this);
    if (m_accessory)
        m_accessory->setParent(this);
    delete m_shown;

    if (const auto wrap = RQ7SectionWrapper::find(parentWidget())) {
        m_shown = wrap(m_title, m_rows, m_accessory);
    } else {
        auto *frame = new QFrame(this);
        frame->setObjectName(QStringLiteral("rq7PlainSection"));
        auto *column = new QVBoxLayout(frame);
        if (!m_title.isEmpty()) {
            auto *header = new QHBoxLayout;
            header->setSpacing(6);
            auto *title = new QLabel(frame);
            title->setTextFormat(Qt::PlainText);
            title->setText(m_title);
            QFont bold = title->font();
            bold.setBold(true);
            title->setFont(bold);
            header->addWidget(title, 0, Qt::AlignVCenter);
            if (m_accessory)
                header->addWidget(m_accessory, 0, Qt::AlignVCenter);
            header->addStretch();
            column->addLayout(header);
        }
        column->addWidget(m_rows);
        m_shown = frame;
    }
    // A wrapper may return nothing at all: the section then shows nothing.
    if (m_shown) {
        m_shown->setParent(this);
        m_layout->addWidget(m_shown);
        m_shown->show();
    }
    // What the look left out stays hidden in the section.
    if (m_accessory)
        m_accessory->setVisible(m_shown && m_shown->isAncestorOf(m_accessory));
    m_rows->setVisible(m_shown && m_shown->isAncestorOf(m_rows));
}

} // namespace quil
