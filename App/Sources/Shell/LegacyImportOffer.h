#pragma once

#include "Settings/SettingsImportStore.h"

#include <QObject>
#include <QPointer>

namespace quil {

class LegacyImportSummaryView;
class UserDefaults;

// Offers once per install, when the mode picker first comes on screen, to
// import the 2.x application's settings found on this computer. Both answers
// store "prefLegacyImportOffered", so it never asks again. Lives as a child of
// the picker it watches; main thread.
class LegacyImportOffer : public QObject {
    Q_OBJECT
public:
    LegacyImportOffer(UserDefaults &defaults, QWidget *picker);

    // Whether the offer is due now: not made yet and 2.x settings exist.
    bool isDue() const;
    // The offer's alert and what follows its answer.
    void offer();
    // The review of this computer's 2.x settings that follows a Review answer;
    // nothing (and the offer used up) when they vanished meanwhile.
    LegacyImportSummaryView *openReview(SettingsImportStore store = SettingsImportStore::standard());

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserDefaults &m_defaults;
    QPointer<QWidget> m_picker;
    bool m_checked = false;
};

} // namespace quil
