/*
 * Shows in one line how sending stands: a symbol, a text with a tooltip, and a Retry button for an
 * account that was not recognised. A change in the station's health or in the queue runs refresh,
 * which gathers the inputs, has statusOf turn them into a Status, and touches the widgets if that
 * differs from the last one. statusOf and waitingCount work from their arguments and read nothing
 * from the widget or the station.
 */
#include "QuilRQ7UploadUIKit/RQ7ForUploadsStatus.h"

#include <QuilRQ7Upload/RQ7UploadQueue.h>
#include <QuilRQ7Upload/RQ7UploadStation.h>

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QToolButton>

namespace quil {

namespace {

QString grouped(int count)
{
    return QLocale().toString(count);
}

} // namespace

RQ7ForUploadsStatus::RQ7ForUploadsStatus(RQ7UploadStation &station, QWidget *parent)
    : QWidget(parent)
    , m_station(station)
    , m_icon(new QLabel(this))
    , m_text(new QLabel(this))
    , m_retry(new QToolButton(this))
{
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(4);
    QFont small = font();
    small.setPointSizeF(small.pointSizeF() * 0.85);
    setFont(small);
    m_icon->setObjectName(QStringLiteral("statusSymbol"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    m_retry->setText(QStringLiteral("Retry"));
    m_retry->setToolTip(QStringLiteral("Ask the server about this account / location again"));
    connect(m_retry, &QToolButton::clicked, this, [this] { m_station.account().checkNow(); });
    row->addWidget(m_retry, 0, Qt::AlignVCenter);
    connect(&station, &RQ7UploadStation::healthChanged, this, &RQ7ForUploadsStatus::refresh);
    connect(&station.queue(), &RQ7UploadQueue::rowsChanged, this, &RQ7ForUploadsStatus::refresh);
    refresh();
}

// Counts what is not yet done, items being sent included. Thumbnails are left out as part of their
// movie: a photo being sent, a movie with its thumbnail and a finished photo give 2.
int RQ7ForUploadsStatus::waitingCount(const QList<RQ7UploadItem> &rows)
{
    int waiting = 0;
    for (const auto &row : rows)
        waiting += row.kind != RQ7ItemKind::MovieThumbnail && row.state.kind != RQ7ItemState::Kind::Done;
    return waiting;
}

// Each result lists text, tint, symbol, tooltip and whether Retry shows. The waiting argument goes
// into the account, failing and unreachable texts, while the other states take their numbers from
// health. With 2 failed and 5 waiting the text reads "2 failed — retrying · 5 waiting".
RQ7ForUploadsStatus::Status RQ7ForUploadsStatus::statusOf(const RQ7UploadHealth &health, int waiting,
                                                          const std::optional<QString> &addressProblem)
{
    using Kind = RQ7UploadHealth::Kind;
    const QString waitingText = QStringLiteral(" \u00b7 ") + grouped(waiting) + QStringLiteral(" waiting");
    switch (health.kind) {
    case Kind::Paused:
        // With nothing held back, the number and the hint to tick Uploading are left out.
        if (health.count < 1)
            return {QStringLiteral("Paused"), RQ7Tint::Secondary, {}, {}, false};
        return {QStringLiteral("Paused \u2014 ") + grouped(health.count)
                    + QStringLiteral(" waiting. Tick Uploading to send."),
                RQ7Tint::Orange, QStringLiteral("pause.circle"), {}, false};
    case Kind::AccountInvalid:
        // The station refuses its own address before any account question.
        if (addressProblem)
            return {QStringLiteral("Not sending \u2014 the server address must be https") + waitingText, RQ7Tint::Red,
                    QStringLiteral("exclamationmark.triangle"), *addressProblem, false};
        // The one state that offers Retry, since the button asks about the account again.
        return {QStringLiteral("Held \u2014 account / location not recognised") + waitingText, RQ7Tint::Red,
                QStringLiteral("exclamationmark.icloud"), health.text, true};
    case Kind::Failing:
        // An empty text becomes no help at all, so that refresh uses the status text as the
        // tooltip instead.
        return {grouped(health.count) + QStringLiteral(" failed \u2014 retrying") + waitingText, RQ7Tint::Yellow,
                QStringLiteral("exclamationmark.triangle"),
                health.text.isEmpty() ? std::nullopt : std::optional<QString>(health.text), false};
    case Kind::Unreachable:
        return {QStringLiteral("Can't reach server \u2014 retrying") + waitingText, RQ7Tint::Yellow,
                QStringLiteral("exclamationmark.triangle"), health.text, false};
    case Kind::Sending:
        return {QStringLiteral("Sending ") + grouped(health.count) + QStringLiteral(" \u00b7 ") + grouped(health.waiting)
                    + QStringLiteral(" waiting"),
                RQ7Tint::Secondary, {}, {}, false};
    case Kind::Waiting:
        return {grouped(health.count) + QStringLiteral(" waiting"), RQ7Tint::Secondary, {}, {}, false};
    case Kind::Idle:
        // Idle leaves the switch for the closing return.
        break;
    }
    return {QStringLiteral("All sent \u2014 watching forUpload"), RQ7Tint::Secondary, {}, {}, false};
}

void RQ7ForUploadsStatus::refresh()
{
    const Status status = statusOf(m_station.health(), waitingCount(m_station.queue().rows()),
                                   m_station.addressProblem());
    // An unchanged status leaves the widgets alone, so a queue change that alters nothing here
    // costs no new pixmap or style sheet. An empty label means nothing has been shown yet, so the
    // first call goes through even if the status equals the initial m_status.
    if (status == m_status && !m_text->text().isEmpty())
        return;
    m_status = status;
    // The label is hidden, not just cleared, so the layout keeps no room for a missing symbol.
    m_icon->setVisible(!status.icon.isEmpty());
    if (!status.icon.isEmpty()) {
        m_icon->setPixmap(tintedSymbol(status.icon, 12, tintColour(status.tint, palette()), devicePixelRatioF()));
    }
    m_text->setText(status.text);
    m_text->setToolTip(status.help.value_or(status.text));
    // Yellow is for the symbol only; its text stays secondary.
    const RQ7Tint textTint = status.tint == RQ7Tint::Yellow ? RQ7Tint::Secondary : status.tint;
    m_text->setStyleSheet(QStringLiteral("color: %1").arg(styleColour(textTint)));
    m_retry->setVisible(status.retry);
}

} // namespace quil
