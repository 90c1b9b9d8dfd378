/*
 * Lets the user edit the main folder, the day folder format and the start of the working day, and
 * shows what they lead to. The store holds the state, not the widgets: an edit is written there,
 * its change signal calls showTexts(), and that reads the settings again and redraws the preview,
 * warning, help and time picker. The static functions take the settings and the time as arguments,
 * so they give the same text whatever this widget's store holds.
 */
#include "Settings/MainImagesFolderRows.h"

#include "Settings/FolderPathLabel.h"

#include "Settings/FolderPrefRow.h"
#include "Settings/SettingsCaption.h"
#include "Common/AppPrefs.h"
#include "Common/DayFolderSettings.h"

#include <QuilPlatform/SettingsBinding.h>
#include <QuilPlatform/UserDefaults.h>
#include <QuilVideoCore/NamingError.h>
#include <QuilVideoCore/QuilVideoNaming.h>

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QTimeEdit>
#include <QVBoxLayout>

#include <algorithm>

namespace quil {

namespace {

// The key names are shared by the rows that write, the filter on the change signal and the reads
// in showTexts(); all of them must mean the same entry for an edit to show up.
const QString kFolderKey = QString::fromLatin1(AppPrefs::kOriginalVideosFolderKey);
const QString kFormatKey = DayFolderSettings::dailyDateFormat.key();
const QString kCutoffKey = DayFolderSettings::workingDayCutoffMinutes.key();
const int kDefaultCutoff = DayFolderSettings::workingDayCutoffMinutes.defaultValue();

QLabel *caption(QWidget *parent)
{
    return SettingsCaption::label(QString(), parent);
}

} // namespace

MainImagesFolderRows::MainImagesFolderRows(UserDefaults &defaults, Role role, QWidget *parent)
    : QWidget(parent)
    , m_defaults(defaults)
    , m_role(role)
{
    setObjectName(QStringLiteral("mainImagesFolderRows"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new FolderPrefRow(defaults, QStringLiteral("Main Images Folder"), kFolderKey, this));

    auto *formatRow = new QHBoxLayout;
    auto *formatText = new QVBoxLayout;
    formatText->setSpacing(4);
    formatText->addWidget(new QLabel(QStringLiteral("Daily folder format"), this));
    // Shortened in the middle, so the day folder's own name stays in sight on a long root.
    m_preview = new FolderPathLabel(this);
    m_preview->setObjectName(QStringLiteral("todayFolderPreview"));
    m_preview->setTextInteractionFlags(Qt::TextSelectableByMouse);
    formatText->addWidget(m_preview);
    formatRow->addLayout(formatText, 1);
    auto *pattern = new QLineEdit(this);
    pattern->setObjectName(kFormatKey);
    pattern->setFixedWidth(120);
    pattern->setAlignment(Qt::AlignRight);
    SettingsBinding::bind(pattern, defaults, kFormatKey, DayFolderSettings::dailyDateFormat.defaultValue());
    formatRow->addWidget(pattern);
    column->addLayout(formatRow);

    auto *startRow = new QHBoxLayout;
    startRow->addWidget(new QLabel(QStringLiteral("Working day starts at"), this));
    startRow->addStretch();
    m_start = new QTimeEdit(this);
    m_start->setObjectName(kCutoffKey);
    m_start->setDisplayFormat(QStringLiteral("HH:mm"));
    connect(m_start, &QTimeEdit::timeChanged, this, [this](const QTime &time) {
        // A pick of 06:30 is stored as 390. With nothing stored, the comparison is made with the
        // default, so picking the default time writes nothing.
        const int minutes = minutesOf(time);
        if (m_defaults.integerValue(kCutoffKey, kDefaultCutoff) != minutes)
            m_defaults.set(kCutoffKey, minutes);
    });
    startRow->addWidget(m_start);
    column->addLayout(startRow);

    m_warning = caption(this);
    m_warning->setObjectName(QStringLiteral("workingDayStartWarning"));
    m_warning->setWordWrap(true);
    QPalette orange = m_warning->palette();
    orange.setColor(QPalette::WindowText, QColor(255, 140, 0));
    m_warning->setPalette(orange);
    // The role is set along with the colour, so the label draws its text in the orange just given
    // to WindowText.
    m_warning->setForegroundRole(QPalette::WindowText);
    column->addWidget(m_warning);
    m_help = caption(this);
    m_help->setObjectName(QStringLiteral("roleText"));
    m_help->setWordWrap(true);
    column->addWidget(m_help);

    // Must come after all four widgets it fills have been made, since it uses their pointers
    // unchecked.
    showTexts();
    // Also hears the edits made in these rows, which is how they reach the preview. Other keys are
    // ignored, to spare a redraw on every unrelated setting.
    connect(&m_defaults, &UserDefaults::changed, this, [this](const QString &key) {
        if (key == kFolderKey || key == kFormatKey || key == kCutoffKey)
            showTexts();
    });
}

// Minutes count from midnight: 360 is 06:00 and gives no warning, 361 is 06:01 and does.
std::optional<QString> MainImagesFolderRows::workingDayStartWarning(const QString &subject, int minutes)
{
    if (minutes < 361)
        return std::nullopt;
    return subject + QStringLiteral(" starts the working day at ") + AppPrefs::workingDayStartText(minutes)
        + QStringLiteral(" — times before that count as the previous day.");
}

// Moves the time back by the cutoff and names the calendar day it lands on. With a cutoff of 360,
// 05:59 on 2 March becomes 23:59 on 1 March and belongs to the folder of 1 March, while 06:00
// becomes 00:00 and belongs to 2 March.
QString MainImagesFolderRows::dayFolderNameAt(const QDateTime &now, const QString &pattern, int cutoffMinutes)
{
    // Widened before the multiplication, so a very large cutoff can't overflow an int.
    const QDateTime moment = now.addSecs(-qint64(cutoffMinutes) * 60);
    // The fallback uses the same shifted moment, so a refused pattern changes how the name is
    // written but not which day it stands for.
    try {
        return QuilVideoNaming::dayFolderName(moment, pattern, 0);
    } catch (const NamingError &) {
        return QuilVideoNaming::dayFolderName(moment, QStringLiteral("yyyyMMdd"), 0); // a pattern ICU refuses names nothing
    }
}

QString MainImagesFolderRows::todayFolderPreview(const QString &rootPath, const QString &pattern, int cutoffMinutes,
                                                 const QDateTime &now)
{
    const QString root = FolderPrefRow::expandedPath(rootPath);
    // QDir::filePath only joins the two parts; it neither creates the folder nor checks that it is
    // there.
    return QStringLiteral("→ ") + QDir(root).filePath(dayFolderNameAt(now, pattern, cutoffMinutes))
        + QStringLiteral(" (today)");
}

// `todayName` appears only in the text for saving; the sentence on the cutoff closes both texts.
QString MainImagesFolderRows::helpText(Role role, const QString &todayName, int storedCutoffMinutes)
{
    const QString opening = role == Role::find
        ? QStringLiteral("Movies are found here, by customer code and day folder. QUIL-Morvanex sends the movie's full "
                         "path when a customer's movie thumbnail is clicked; QuilRsyncLite brings movies in from the "
                         "server. ")
        : QStringLiteral("Finished movies and their thumbnails are saved here, in today's day folder (") + todayName
            + QStringLiteral("). At a QUIL station this is QUIL-Morvanex's Main Images Folder: QUIL shows the movie "
                             "with the customer's photos, and QuilRsyncLite carries both to the server and the sales "
                             "stations. ");
    return opening + QStringLiteral("A time before ") + AppPrefs::workingDayStartText(storedCutoffMinutes)
        + QStringLiteral(" still counts as the day before.");
}

void MainImagesFolderRows::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    showTexts(); // today may have moved on since the rows were last drawn
}

void MainImagesFolderRows::showTexts()
{
    // The clock is read once, so the preview and the help text name the same day even when the day
    // changes between the two.
    const QDateTime now = QDateTime::currentDateTime();
    const QString pattern = AppPrefs::dailyDateFormat(m_defaults);
    // The cutoff is read twice on purpose: `cutoff`, by way of AppPrefs, decides the folder names,
    // while `stored`, straight from the store, feeds the warning, the help text and the picker.
    // Should the two differ, the texts speak of the stored number.
    const int cutoff = AppPrefs::workingDayCutoffMinutes(m_defaults);
    const int stored = int(m_defaults.integerValue(kCutoffKey, kDefaultCutoff));
    const QString root = m_defaults.stringValue(kFolderKey, AppPrefs::defaultFolderPath(kFolderKey));
    const QString preview = todayFolderPreview(root, pattern, cutoff, now);
    m_preview->showPath(preview, false);
    const auto warning = workingDayStartWarning(QStringLiteral("The working day"), stored);
    m_warning->setText(warning.value_or(QString()));
    // A hidden label takes no room in the column, so no gap is left when there is nothing to warn
    // about.
    m_warning->setVisible(warning.has_value());
    m_help->setText(helpText(m_role, dayFolderNameAt(now, pattern, cutoff), stored));
    // QTime is invalid outside one day, hence the clamp: 390 shows as 06:30, 1500 as 23:59 and -5
    // as 00:00. With the signals blocked below, the clamped time isn't written back over the
    // stored number.
    const QTime shown(std::clamp(stored, 0, 1439) / 60, std::clamp(stored, 0, 1439) % 60);
    // A time just picked comes back here already equal, and the picker is then left alone while
    // the user is still in it.
    if (m_start->time() != shown) {
        const QSignalBlocker quiet(m_start); // showing the stored start is no pick
        m_start->setTime(shown);
    }
}

} // namespace quil
