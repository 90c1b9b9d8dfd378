/*
 * Shows the state of an InternetChecker as a verdict line, a network form and collapsible lists of
 * checks, and starts runs on it. The checker's change signals all lead to rebuild(), which redraws
 * everything from the checker's current state. Runs start from the button, which showEvent() also
 * clicks when there is nothing to show yet. The view itself remembers only which groups are open,
 * because the rows are thrown away on each rebuild.
 */
#include "QuilNetKit/InternetCheckView.h"

#include "QuilNetKit/InternetChecker.h"

#include <QuilPlatform/SystemImage.h>

#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace quil {

namespace {

using Verdict = InternetCheckResult::Verdict;
using Kind = InternetCheckResult::InterfaceKind;

QString written(const InternetCheckResult::Interface &interface)
{
    return InternetCheckResult::label(interface.kind) + QStringLiteral(" (") + interface.name + QLatin1Char(')');
}

// Changes a copy of the label's palette, and only its WindowText colour. The colour therefore
// shows only while the label's foreground role is WindowText.
void setColor(QLabel *label, const QColor &color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

// Using a palette role instead of a fixed colour lets the dimmed text follow the palette in force.
QLabel *secondary(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setForegroundRole(QPalette::PlaceholderText);
    return label;
}

// A check line and, under it, its detail.
QWidget *checkRow(std::optional<bool> ok, const QString &title, std::optional<qint64> ms, const QString &detail,
                  const QString &name, QWidget *parent)
{
    auto *row = new QWidget(parent);
    row->setObjectName(name);
    auto *column = new QVBoxLayout(row);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto *line = new QHBoxLayout;
    // Comparing the optional with true and false leaves an empty one to the third mark: a check
    // that did not run is neither a tick nor a cross.
    auto *mark = new QLabel((ok == true ? QStringLiteral("\u2714 ") : ok == false ? QStringLiteral("\u2716 ") : QStringLiteral("\u2296 ")) + title, row);
    mark->setObjectName(QStringLiteral("line"));
    // This asks whether there is an outcome at all; the outcome itself picks green or red inside.
    if (ok)
        setColor(mark, *ok ? QColor(0x28, 0xa7, 0x45) : QColor(0xff, 0x3b, 0x30));
    else
        mark->setForegroundRole(QPalette::PlaceholderText);
    line->addWidget(mark);
    line->addStretch(1);
    if (ms)
        line->addWidget(secondary(QString::number(*ms) + QStringLiteral(" ms"), row));
    column->addLayout(line);
    auto *text = secondary(detail, row);
    text->setObjectName(QStringLiteral("detail"));
    text->setWordWrap(true);
    text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(text);
    return row;
}

} // namespace

// Amber is for the two verdicts where the network answers in part, red for those without internet.
// A value outside the enum gives an invalid QColor.
QColor InternetCheckView::verdictColor(Verdict verdict)
{
    switch (verdict) {
    case Verdict::online: return QColor(0x28, 0xa7, 0x45);
    case Verdict::captivePortal:
    case Verdict::dnsFailure: return QColor(0xff, 0x95, 0x00);
    case Verdict::noInternet:
    case Verdict::offline: return QColor(0xff, 0x3b, 0x30);
    }
    return {};
}

// Outcomes without a value count neither as passed nor in the total, so {true, nullopt, false}
// gives 1 of 2, not 1 of 3.
InternetCheckView::Count InternetCheckView::count(const QList<std::optional<bool>> &outcomes)
{
    Count counted;
    for (const auto &outcome : outcomes) {
        if (!outcome)
            continue;
        ++counted.total;
        if (*outcome)
            ++counted.passed;
    }
    return counted;
}

// The view's own checker is made even when one is passed in, and is then left unused. m_shown
// reads m_own in its initialiser, so m_own has to be declared before it in the class. A checker
// passed in is not reparented here and stays the caller's.
InternetCheckView::InternetCheckView(InternetChecker *checker, QWidget *parent)
    : QWidget(parent)
    , m_own(new InternetChecker(InternetProbe::Configuration(), true, true, this))
    , m_shown(checker ? checker : m_own)
    , m_verdictSymbol(new QLabel(this))
    , m_verdict(new QLabel(this))
    , m_spinner(new QProgressBar(this))
    , m_checkButton(new QPushButton(QStringLiteral("Check Again"), this))
    , m_footer(secondary(QString(), this))
    , m_network(new QGroupBox(QStringLiteral("Network"), this))
    , m_details(new QGroupBox(QStringLiteral("Details"), this))
{
    setObjectName(QStringLiteral("internetCheck"));
    m_verdictSymbol->setObjectName(QStringLiteral("verdictSymbol"));
    m_verdict->setObjectName(QStringLiteral("verdictLine"));
    m_footer->setObjectName(QStringLiteral("checkedFooter"));
    m_checkButton->setObjectName(QStringLiteral("checkAgainButton"));
    // A range of 0 to 0 makes the progress bar a busy indicator, since a run reports no progress.
    m_spinner->setRange(0, 0);
    m_spinner->setTextVisible(false);
    m_spinner->setFixedSize(48, 10);
    m_network->setObjectName(QStringLiteral("networkSection"));
    m_details->setObjectName(QStringLiteral("detailsSection"));
    // Each layout installs itself on its group box. rebuild() relies on finding exactly a
    // QFormLayout in m_network and casts to it unchecked.
    new QFormLayout(m_network);
    new QVBoxLayout(m_details);

    auto *internet = new QGroupBox(QStringLiteral("Internet"), this);
    auto *internetLayout = new QVBoxLayout(internet);
    auto *line = new QHBoxLayout;
    line->addWidget(m_verdictSymbol);
    line->addWidget(m_verdict);
    line->addStretch(1);
    line->addWidget(m_spinner);
    line->addWidget(m_checkButton);
    internetLayout->addLayout(line);
    internetLayout->addWidget(m_footer);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(internet);
    layout->addWidget(m_network);
    layout->addWidget(m_details);
    layout->addStretch(1);

    connect(m_checkButton, &QPushButton::clicked, this, [this] {
        InternetChecker *shown = m_shown;
        // The checker goes to the inner coroutine as a parameter, which is copied into the
        // coroutine's frame. A captured pointer would live in the lambda object, which may be gone
        // when the coroutine resumes.
        m_run.start([shown](CancelToken) -> QCoro::Task<> { return [](InternetChecker *c) -> QCoro::Task<> { co_await c->run(); }(shown); });
    });
    // One run can raise several of these signals, so rebuild() has to cope with being called
    // repeatedly and with states in between, such as a new result while the run still counts as
    // running.
    for (auto signal : {&InternetChecker::resultChanged, &InternetChecker::isRunningChanged, &InternetChecker::ssidChanged,
                        &InternetChecker::ssidNoteChanged, &InternetChecker::probedNothingChanged})
        connect(m_shown, signal, this, &InternetCheckView::rebuild);
    rebuild();
}

void InternetCheckView::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A result or a run in progress makes showing the view free of side effects. A run that probed
    // nothing leaves no result, so the next show tries again.
    if (!m_shown->result() && !m_shown->isRunning())
        m_checkButton->click();
}

// Works from any earlier state: each property it touches is set again, and old rows are removed
// before new ones are added. Without a result it stops early, with the sections hidden.
void InternetCheckView::rebuild()
{
    const auto result = m_shown->result();
    m_spinner->setVisible(m_shown->isRunning());
    m_checkButton->setEnabled(!m_shown->isRunning());
    // Starts from the widget's own font each time, so the bold used for a verdict does not carry
    // over to the "Checking" text.
    QFont font = this->font();
    m_verdictSymbol->setVisible(result.has_value());
    if (!result) {
        // A run that had nothing to probe tells nothing, and says so.
        m_verdict->setText(m_shown->probedNothing() && !m_shown->isRunning()
                               ? QStringLiteral("Not checked \u2014 every probe is switched off")
                               : QStringLiteral("Checking\u2026"));
        m_verdict->setForegroundRole(QPalette::PlaceholderText);
    } else {
        const QColor color = verdictColor(result->verdict);
        // The symbol in one colour, as the verdict's text beside it.
        m_verdictSymbol->setPixmap(SystemImage::tinted(SystemImage::icon(InternetCheckResult::symbolName(result->verdict)),
                                                       QFontMetrics(font).height(), color));
        m_verdict->setText(result->summary());
        // An earlier rebuild without a result may have left the role at PlaceholderText, under
        // which the colour set next would not show.
        m_verdict->setForegroundRole(QPalette::WindowText);
        setColor(m_verdict, color);
        // The headline font: the verdict is the line the eye looks for first.
        font.setBold(true);
    }
    m_verdict->setFont(font);
    m_footer->setVisible(result.has_value());
    m_network->setVisible(result.has_value());
    m_details->setVisible(result.has_value());
    if (!result)
        return;
    m_footer->setText(QStringLiteral("Checked ") + QLocale().toString(result->checkedAt.time(), QLocale::ShortFormat));

    auto *form = static_cast<QFormLayout *>(m_network->layout());
    // removeRow() also deletes the row's label and field widgets, so nothing of the previous
    // result stays behind.
    while (form->rowCount() > 0)
        form->removeRow(0);
    const auto addRow = [&](const QString &label, QWidget *value) {
        value->setObjectName(QStringLiteral("row.") + label);
        form->addRow(label, value);
    };
    addRow(QStringLiteral("Using"), new QLabel(result->primary ? written(*result->primary) : QStringLiteral("\u2014"), m_network));
    // Wi-Fi counts even when it is not the primary interface: with Ethernet in use and Wi-Fi as
    // second, the network name row still appears.
    bool anyWifi = result->primary && result->primary->kind == Kind::wifi;
    for (const auto &interface : result->interfaces)
        anyWifi = anyWifi || interface.kind == Kind::wifi;
    if (anyWifi) {
        if (m_shown->ssid())
            addRow(QStringLiteral("Wi-Fi network"), new QLabel(*m_shown->ssid(), m_network));
        else
            addRow(QStringLiteral("Wi-Fi network"), secondary(m_shown->ssidNote().value_or(QStringLiteral("\u2014")), m_network));
    }
    if (result->interfaces.size() >= 2) {
        QStringList others;
        // Begins at 1 because the first interface is the primary one, already shown under "Using".
        // Three interfaces thus list two here.
        for (qsizetype i = 1; i < result->interfaces.size(); ++i)
            others.append(written(result->interfaces[i]));
        addRow(QStringLiteral("Also available"), new QLabel(others.join(QStringLiteral(", ")), m_network));
    }
    if (result->publicIP) {
        auto *address = new QLabel(*result->publicIP, m_network);
        address->setTextInteractionFlags(Qt::TextSelectableByMouse);
        addRow(QStringLiteral("Public IP"), address);
    }
    if (result->latencyMs)
        addRow(QStringLiteral("Round trip"), new QLabel(QString::number(*result->latencyMs) + QStringLiteral(" ms"), m_network));
    if (result->isExpensive)
        addRow(QStringLiteral("Metered"), new QLabel(QStringLiteral("Yes (cellular / hotspot)"), m_network));
    if (result->isConstrained)
        addRow(QStringLiteral("Low Data Mode"), new QLabel(QStringLiteral("On"), m_network));

    QLayout *details = m_details->layout();
    // takeAt() hands over the layout item but not its widget, so both are deleted, the widget
    // first because it is reached through the item.
    while (QLayoutItem *item = details->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    // Adds a toggle button and an indented content widget to the details, and returns the
    // content's layout for the caller to fill. The open flag must be a member of the view, since
    // the click handler keeps referring to it after this call returns.
    const auto group = [&](const QString &title, const QList<std::optional<bool>> &outcomes, bool &open,
                           const QString &name) -> QVBoxLayout * {
        const Count counted = count(outcomes);
        auto *toggle = new QToolButton(m_details);
        toggle->setObjectName(name);
        toggle->setCheckable(true);
        toggle->setChecked(open);
        toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        toggle->setArrowType(open ? Qt::DownArrow : Qt::RightArrow);
        toggle->setText(title + QStringLiteral("    ") + QString::number(counted.passed) + QStringLiteral(" of ")
                        + QString::number(counted.total) + QStringLiteral(" passed"));
        // All passed reads quietly (secondary); any failure in red.
        QPalette palette = toggle->palette();
        // With nothing counted, 0 equals 0, so a group whose checks were all switched off stays
        // quiet as well.
        palette.setColor(QPalette::ButtonText, counted.passed == counted.total
                                                   ? palette.color(QPalette::PlaceholderText)
                                                   : QColor(0xff, 0x3b, 0x30));
        toggle->setPalette(palette);
        connect(toggle, &QToolButton::toggled, this, [this, &open](bool checked) {
            open = checked;
            // The rebuild deletes this very button, so it is queued until the button has finished
            // emitting its signal. Called directly, it would destroy the sender in the middle of
            // its own click.
            QMetaObject::invokeMethod(this, &InternetCheckView::rebuild, Qt::QueuedConnection);
        });
        details->addWidget(toggle);
        auto *content = new QWidget(m_details);
        content->setObjectName(name + QStringLiteral(".content"));
        content->setVisible(open);
        auto *rows = new QVBoxLayout(content);
        rows->setContentsMargins(16, 0, 0, 0);
        details->addWidget(content);
        return rows;
    };
    QList<std::optional<bool>> stepOutcomes;
    for (const auto &step : result->steps)
        stepOutcomes.append(step.ok);
    QVBoxLayout *steps = group(QStringLiteral("Checks"), stepOutcomes, m_showChecks, QStringLiteral("checksGroup"));
    for (const auto &step : result->steps)
        steps->addWidget(checkRow(step.ok, step.name, step.milliseconds, step.detail, QStringLiteral("step.") + step.name, m_details));
    // An empty list means the interfaces were not tested one by one, and the whole group is left
    // out instead of showing "0 of 0".
    if (!result->perInterface.isEmpty()) {
        QList<std::optional<bool>> reached;
        for (const auto &check : result->perInterface)
            reached.append(check.reachesInternet);
        QVBoxLayout *each = group(QStringLiteral("Each interface on its own"), reached, m_showInterfaces,
                                  QStringLiteral("interfacesGroup"));
        for (const auto &check : result->perInterface)
            each->addWidget(checkRow(check.reachesInternet, written(check.interface), check.milliseconds, check.detail,
                                     QStringLiteral("interface.") + check.interface.name, m_details));
        auto *note = secondary(QStringLiteral("The HTTPS and captive-portal checks forced through one interface at a time."), m_details);
        note->setWordWrap(true);
        each->addWidget(note);
    }
}

} // namespace quil
