#include "Shell/LegacyImportOffer.h"

#include "Settings/LegacyImportRequest.h"
#include "Settings/LegacyImportSummaryView.h"
#include "Shell/QuitConfirmations.h"

#include <QuilPlatform/UserDefaults.h>

#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

namespace quil {

namespace {

const QString kOfferedKey = QStringLiteral("prefLegacyImportOffered");

} // namespace

LegacyImportOffer::LegacyImportOffer(UserDefaults &defaults, QWidget *picker)
    : QObject(picker)
    , m_defaults(defaults)
    , m_picker(picker)
{
    setObjectName(QStringLiteral("legacyImportOffer"));
    picker->installEventFilter(this);
}

bool LegacyImportOffer::isDue() const
{
    return !m_defaults.boolValue(kOfferedKey, false) && readLegacyPrefsDomain().has_value();
}

bool LegacyImportOffer::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_picker && event->type() == QEvent::Show && !m_checked) {
        m_checked = true;
        // After the picker is drawn, so the alert has a window to sit on.
        QTimer::singleShot(0, this, [this] {
            if (isDue())
                offer();
        });
    }
    return QObject::eventFilter(watched, event);
}

void LegacyImportOffer::offer()
{
    const auto chosen = runAlert(
        QStringLiteral("Import settings from Quil-Video 2.x?"),
        QStringLiteral("This computer has settings from the old Quil-Video app — folders, QUIL link, recording options. You can review "
                       "them before anything changes. (Also in Settings ▸ General.)"),
        {QStringLiteral("Review & Import…"), QStringLiteral("Not Now")}, m_picker, 1);
    if (chosen == 0)
        openReview();
    else
        m_defaults.set(kOfferedKey, true);
}

LegacyImportSummaryView *LegacyImportOffer::openReview(SettingsImportStore store)
{
    auto request = LegacyImportRequest::fromThisMac();
    if (!request || !m_picker) {
        m_defaults.set(kOfferedKey, true);
        return nullptr;
    }
    // The offer is used up by an import or a Cancel in the review, not by the
    // review merely opening: a review cut short by a quit offers again.
    QPointer<UserDefaults> defaults(&m_defaults);
    auto *sheet = new LegacyImportSummaryView(std::move(*request), [defaults](bool) {
        if (defaults)
            defaults->set(kOfferedKey, true);
    }, m_picker, std::move(store));
    sheet->setAttribute(Qt::WA_DeleteOnClose);
    sheet->open();
    return sheet;
}

} // namespace quil
