/*
 * Offers to copy the companion's three day-folder settings into this application's store. Showing
 * the button or activating its window starts a background look that only decides the enabled state
 * and the tooltip. A press goes through sync, which reads the companion afresh, leaves either
 * m_pending or m_syncError set and calls showAlert, where m_pending selects the question over the
 * message. When the box finishes, both are cleared, and apply runs only if the accepting button
 * was clicked.
 */
#include "Settings/QuilSyncButton.h"

#include "Settings/FolderPrefRow.h"
#include "Settings/HeaderLinkButtonStyle.h"
#include "Settings/MainImagesFolderRows.h"
#include "Settings/SettingsSection.h"
#include "Common/AppPrefs.h"
#include "Common/DayFolderSettings.h"

#include <QuilLog/Log.h>
#include <QuilPlatform/Async.h>
#include <QuilPlatform/SystemImage.h>
#include <QuilPlatform/UserDefaults.h>

#include <QEvent>
#include <QMessageBox>
#include <QPushButton>

namespace quil {

namespace {

const QString kRootKey = QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey);
const QString kFormatKey = DayFolderSettings::dailyDateFormat.key();
const QString kCutoffKey = DayFolderSettings::workingDayCutoffMinutes.key();
const QString kSubject = QStringLiteral("QUIL");
const QString kCheckCompanion = QStringLiteral(" Check QUIL-Morvanex's setting if this isn't intended.");

std::optional<QString> unusualStart(int minutes)
{
    return MainImagesFolderRows::workingDayStartWarning(kSubject, minutes);
}

} // namespace

QuilSyncButton::QuilSyncButton(UserDefaults &defaults, QWidget *parent)
    : QToolButton(parent)
    , m_defaults(defaults)
{
    setObjectName(QStringLiteral("quilSyncButton"));
    setText(title());
    SystemImage::installFallbackTheme();
    // The second argument is used only where the icon theme has no such icon.
    setIcon(QIcon::fromTheme(QStringLiteral("emblem-synchronizing-symbolic"), SystemImage::icon(QStringLiteral("arrow.clockwise"))));
    setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    setAutoRaise(true);
    HeaderLinkButtonStyle::apply(this);
    // Measured after the style is applied, so the icon matches the height of the font the button
    // has by then.
    setIconSize(QSize(fontMetrics().height(), fontMetrics().height()));
    connect(this, &QToolButton::clicked, this, &QuilSyncButton::sync);
}

// The section is the button's parent from the start, so the caller need not delete the returned
// pointer.
QuilSyncButton *QuilSyncButton::placeIn(SettingsSection *section, UserDefaults &defaults)
{
    auto *button = new QuilSyncButton(defaults, section);
    section->setTrailing(button);
    return button;
}

QString QuilSyncButton::availableToolTip()
{
    return QStringLiteral("Sync Main Images Folder, daily folder format and day start from QUIL-Morvanex");
}

QString QuilSyncButton::changeLine(const QString &label, const QString &oldText, const QString &newText)
{
    if (oldText == newText)
        return label + QStringLiteral(": ") + newText + QStringLiteral(" (unchanged)");
    return label + QStringLiteral(": ") + oldText + QStringLiteral(" → ") + newText;
}

QString QuilSyncButton::currentSummary(const Settings &companion)
{
    QString summary = QStringLiteral("Folder: ") + companion.root + QStringLiteral("\nDay folder: ") + companion.dailyFormat
        + QStringLiteral("\nDay starts: ") + AppPrefs::workingDayStartText(companion.cutoffMinutes);
    if (const auto warning = unusualStart(companion.cutoffMinutes))
        summary += QStringLiteral("\n\n") + *warning + kCheckCompanion;
    return summary;
}

// Unchanged settings keep their line, so the reader sees all three values before agreeing. Only
// the companion's start is checked for a warning, as that is the one about to be stored.
QString QuilSyncButton::changeSummary(const Settings &current, const Settings &companion)
{
    QStringList lines{
        changeLine(QStringLiteral("Folder"), current.root, companion.root),
        changeLine(QStringLiteral("Day folder"), current.dailyFormat, companion.dailyFormat),
        changeLine(QStringLiteral("Day starts"), AppPrefs::workingDayStartText(current.cutoffMinutes),
                   AppPrefs::workingDayStartText(companion.cutoffMinutes)),
    };
    if (const auto warning = unusualStart(companion.cutoffMinutes))
        lines << QString() << *warning + kCheckCompanion;
    return lines.join(u'\n');
}

// The values are filled in by position, in the order root, format, start. The root falls back to
// the default folder when none is stored, and it is expanded because sync compares it with the
// companion's path as plain text.
QuilSyncButton::Settings QuilSyncButton::current() const
{
    return {FolderPrefRow::expandedPath(m_defaults.stringValue(kRootKey, AppPrefs::defaultFolderPath(kRootKey))),
            AppPrefs::dailyDateFormat(m_defaults), AppPrefs::workingDayCutoffMinutes(m_defaults)};
}

QuilSyncButton::Settings QuilSyncButton::readCompanion() const
{
    return QuilMorvanexSync::readSettings(QuilPrintToFileSets::CompanionDomains::fromSettings(m_defaults));
}

// The domains are worked out here, before the worker starts, so the background read needs neither
// the button nor its defaults.
void QuilSyncButton::refreshAvailability()
{
    m_availability.start([this, domains = QuilPrintToFileSets::CompanionDomains::fromSettings(m_defaults)](
                             CancelToken token) { return lookForCompanion(domains, token); });
}

// The domains are taken by value because a coroutine's parameters must outlast its suspension; a
// reference could dangle after co_await.
QCoro::Task<> QuilSyncButton::lookForCompanion(QuilPrintToFileSets::CompanionDomains domains, CancelToken token)
{
    QCoro::Task<bool> reading = runInBackground([domains] {
        try {
            QuilMorvanexSync::readSettings(domains);
        } catch (const QuilMorvanexSync::Failure &failure) {
            // The other failures still count as installed: the button stays enabled, and a press
            // then explains what is wrong.
            return failure.kind() != QuilMorvanexSync::Failure::Kind::notInstalled;
        }
        return true;
    });
    const bool installed = co_await std::move(reading);
    // The button may be going away while the worker reads, so the token is checked before any
    // member is touched.
    if (token.isCancelled())
        co_return;
    setEnabled(installed);
    setToolTip(installed ? availableToolTip()
                         : QuilMorvanexSync::Failure(QuilMorvanexSync::Failure::Kind::notInstalled).description());
}

void QuilSyncButton::showEvent(QShowEvent *event)
{
    QToolButton::showEvent(event);
    refreshAvailability();
}

// ActivationChange arrives both when the window gains and when it loses activation; isActiveWindow
// lets only the gain through, and a hidden button waits for its showEvent.
void QuilSyncButton::changeEvent(QEvent *event)
{
    QToolButton::changeEvent(event);
    // The companion may have been installed or set up meanwhile.
    if (event->type() == QEvent::ActivationChange && isActiveWindow() && isVisible())
        refreshAvailability();
}

// Reads on the calling thread, so the alert reflects the settings at the moment of the press
// rather than the last background look.
void QuilSyncButton::sync()
{
    // The pointer is a QPointer and becomes null when the closed box is deleted, which allows the
    // next press.
    if (m_alert)
        return; // one question at a time
    Settings companion;
    try {
        companion = readCompanion();
    } catch (const QuilMorvanexSync::Failure &failure) {
        m_syncError = failure.description();
        showAlert();
        return;
    }
    // Equality covers all three settings; one difference is enough to ask. The message for equal
    // settings travels through m_syncError although nothing failed.
    if (companion == current()) {
        m_syncError = QStringLiteral("QuilVideo already uses QUIL-Morvanex's settings:\n") + currentSummary(companion);
        showAlert();
        return;
    }
    // Must be set before showAlert, which picks its form by whether this holds a value.
    m_pending = companion;
    showAlert();
}

QMessageBox *QuilSyncButton::alert() const
{
    return m_alert;
}

// Expects m_pending or m_syncError to be set already. The box is opened without blocking, so this
// returns at once and the answer arrives in the finished handler; hence the box lives on the heap
// and deletes itself on closing.
void QuilSyncButton::showAlert()
{
    auto *box = new QMessageBox(this);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::WindowModal);
    box->setIcon(QMessageBox::NoIcon);
    QPushButton *useThese = nullptr;
    if (m_pending) {
        box->setWindowTitle(confirmTitle());
        box->setText(changeSummary(current(), *m_pending));
        box->addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
        useThese = box->addButton(QStringLiteral("Use These"), QMessageBox::AcceptRole);
        box->setDefaultButton(useThese);
    } else {
        box->setWindowTitle(errorTitle());
        box->setText(m_syncError.value_or(QString()));
        box->setEscapeButton(box->addButton(QStringLiteral("OK"), QMessageBox::RejectRole));
    }
    // In the message form useThese is null, so nothing can be applied. The pending settings are
    // moved into a local first, so the member is already empty while apply runs.
    connect(box, &QMessageBox::finished, this, [this, box, useThese] {
        // Closing either alert, in any way, ends what it asked or told.
        const std::optional<Settings> pending = std::exchange(m_pending, std::nullopt);
        m_syncError.reset();
        if (pending && useThese && box->clickedButton() == useThese)
            apply(*pending);
    });
    m_alert = box;
    box->open();
}

void QuilSyncButton::apply(const Settings &companion)
{
    // Taken before the writes, since current reads the same keys and the log would otherwise show
    // the new values twice.
    const Settings old = current();
    m_defaults.set(kRootKey, companion.root);
    m_defaults.set(kFormatKey, companion.dailyFormat);
    m_defaults.set(kCutoffKey, companion.cutoffMinutes);
    if (const auto warning = unusualStart(companion.cutoffMinutes))
        Log::shared().info("settings", QStringLiteral("Synced an unusual day start: ") + *warning);
    Log::shared().info("settings", QStringLiteral("Synced from QUIL-Morvanex: folder ") + old.root + QStringLiteral(" → ")
                                       + companion.root + QStringLiteral(", day folder ") + old.dailyFormat
                                       + QStringLiteral(" → ") + companion.dailyFormat + QStringLiteral(", day starts ")
                                       + AppPrefs::workingDayStartText(old.cutoffMinutes) + QStringLiteral(" → ")
                                       + AppPrefs::workingDayStartText(companion.cutoffMinutes));
}

} // namespace quil
