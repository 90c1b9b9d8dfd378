/*
 * Builds one row of the finished-uploads list: a thumbnail or kind symbol, then file name over
 * code line, then date over size. The constructor lays everything out once from the entry it
 * keeps, and the static helpers turn entry fields into display text. Two texts change later:
 * showEvent words the date again against the current day, and the event filter shortens the title
 * again whenever its label is resized.
 */
#include "QuilRQ7UploadUIKit/DoneUploadRow.h"

#include "QuilRQ7UploadUIKit/RQ7Thumbnail.h"

#include <QuilPlatform/SystemImage.h>

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QTimeZone>
#include <QVBoxLayout>

namespace quil {

namespace {

QFont scaled(QFont font, double factor)
{
    font.setPointSizeF(font.pointSizeF() * factor);
    return font;
}

} // namespace

// A missing thumbnailPath selects the dimmed kind symbol, while a given one selects the thumbnail
// widget, which receives the same symbol name. A missing accountLabel only shortens the code line.
DoneUploadRow::DoneUploadRow(DoneUploadEntry entry, std::optional<QString> accountLabel,
                             std::optional<QString> thumbnailPath, QWidget *parent)
    : QWidget(parent)
    , m_entry(std::move(entry))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);

    const QString symbol = kindSymbol(m_entry.kind);
    if (thumbnailPath) {
        auto *thumbnail = new RQ7Thumbnail(*thumbnailPath, symbol, kThumbnailSide, this);
        thumbnail->setObjectName(QStringLiteral("thumbnail"));
        row->addWidget(thumbnail, 0, Qt::AlignVCenter);
    } else {
        auto *icon = new QLabel(this);
        icon->setObjectName(QStringLiteral("kindSymbol"));
        icon->setPixmap(SystemImage::icon(symbol).pixmap(kSymbolWidth, kSymbolWidth, QIcon::Disabled));
        icon->setFixedWidth(kSymbolWidth);
        icon->setToolTip(symbol);
        row->addWidget(icon, 0, Qt::AlignVCenter);
    }

    auto *leading = new QVBoxLayout;
    leading->setSpacing(1);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setFont(scaled(font(), 1.0));
    // The tooltip carries the full title, since the label itself may show a shortened one.
    m_title->setToolTip(title(m_entry));
    m_title->setMinimumWidth(40);
    m_title->installEventFilter(this);
    // With an Ignored policy the label's text width has no say in the layout. Otherwise a long
    // file name would widen the row, and each shortened text would change the size hint that the
    // next shortening depends on.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *code = new QLabel(codeLine(m_entry.code, accountLabel), this);
    code->setObjectName(QStringLiteral("codeLine"));
    code->setFont(scaled(font(), 0.85));
    code->setForegroundRole(QPalette::PlaceholderText);
    leading->addWidget(m_title);
    leading->addWidget(code);
    row->addLayout(leading, 1);

    auto *trailing = new QVBoxLayout;
    trailing->setSpacing(1);
    m_date = new QLabel(this);
    m_date->setObjectName(QStringLiteral("date"));
    m_date->setFont(scaled(font(), 0.85));
    m_date->setAlignment(Qt::AlignRight);
    auto *size = new QLabel(sizeText(m_entry.size), this);
    size->setObjectName(QStringLiteral("size"));
    size->setFont(scaled(font(), 0.85));
    size->setForegroundRole(QPalette::PlaceholderText);
    size->setAlignment(Qt::AlignRight);
    trailing->addWidget(m_date);
    trailing->addWidget(size);
    row->addLayout(trailing);

    m_date->setText(dateText(m_entry.date, QDateTime::currentDateTime()));
    elideTitle();
}

void DoneUploadRow::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // "Today" is the day the row is drawn in.
    m_date->setText(dateText(m_entry.date, QDateTime::currentDateTime()));
}

bool DoneUploadRow::eventFilter(QObject *watched, QEvent *event)
{
    // The title's own width decides the elision, once the layout has set it.
    if (watched == m_title && event->type() == QEvent::Resize)
        elideTitle();
    return QWidget::eventFilter(watched, event);
}

// Starts from the full title each time rather than the label's current text, so a row that grows
// wider gets its cut letters back.
void DoneUploadRow::elideTitle()
{
    // Middle elision keeps the beginning and the extension in view.
    const int width = std::max(m_title->width(), m_title->minimumWidth());
    m_title->setText(m_title->fontMetrics().elidedText(title(m_entry), Qt::ElideMiddle, width));
}

// An entry with a partner names both files in one title: IMG_1.heic becomes "IMG_1.heic + .jpg".
QString DoneUploadRow::title(const DoneUploadEntry &entry)
{
    return entry.hasPartner ? entry.fileName + QStringLiteral(" + .jpg") : entry.fileName;
}

QString DoneUploadRow::codeLine(const QString &code, const std::optional<QString> &accountLabel)
{
    if (accountLabel)
        return tr("code %1 \u00b7 %2").arg(code, *accountLabel);
    return tr("code %1").arg(code);
}

// Gives the time alone for the day of now, date and time for other days, and an empty string for
// an invalid date.
QString DoneUploadRow::dateText(const QDateTime &date, const QDateTime &now)
{
    if (!date.isValid())
        return {};
    const QLocale locale;
    // Both days must be compared in the same zone. An upload at 23:30 UTC on 4 March, seen on 5
    // March at UTC+2, becomes 01:30 on 5 March and so shows only its time.
    const QDateTime local = date.toTimeZone(now.timeZone());
    const QString time = locale.toString(local.time(), QLocale::ShortFormat);
    if (local.date() == now.date())
        return time;
    return locale.toString(local.date(), QLocale::ShortFormat) + QLatin1Char(' ') + time;
}

// SI units count in thousands with one decimal: 1,500,000 bytes read as 1.5 MB in an English
// locale.
QString DoneUploadRow::sizeText(qint64 bytes)
{
    return QLocale().formattedDataSize(bytes, 1, QLocale::DataSizeSIFormat);
}

QString DoneUploadRow::kindSymbol(RQ7ItemKind kind)
{
    switch (kind) {
    case RQ7ItemKind::Photo:
        return QStringLiteral("photo");
    case RQ7ItemKind::Movie:
        return QStringLiteral("film");
    case RQ7ItemKind::MovieThumbnail:
        break;
    }
    // Reached by MovieThumbnail, which breaks out of the switch.
    return QStringLiteral("photo.on.rectangle");
}

} // namespace quil
