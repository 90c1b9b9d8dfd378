#pragma once

#include "QuilNetKit/InternetCheckResult.h"

#include <QuilPlatform/AsyncTask.h>

#include <QColor>
#include <QPointer>
#include <QWidget>

#include <optional>

class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace quil {

class InternetChecker;

// One internet check as an InternetChecker holds it: the verdict with a
// button to check again, the network facts of the result, and the steps and
// per-interface checks in two groups that open on request. Shows the checker
// given, or one of its own; checks by itself when shown while the checker has
// no result. Owned by its parent; main thread.
class InternetCheckView : public QWidget {
    Q_OBJECT
public:
    explicit InternetCheckView(InternetChecker *checker = nullptr, QWidget *parent = nullptr);

    InternetChecker *checker() const { return m_shown; }

    // "3 of 4 passed": present outcomes counted, true ones passed.
    struct Count {
        int passed = 0;
        int total = 0;
    };
    static Count count(const QList<std::optional<bool>> &outcomes);
    // Green when online; orange for a sign-in page or broken names; red otherwise.
    static QColor verdictColor(InternetCheckResult::Verdict verdict);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void rebuild();

    InternetChecker *m_own;
    InternetChecker *m_shown;
    QLabel *m_verdictSymbol;
    QLabel *m_verdict;
    QProgressBar *m_spinner;
    QPushButton *m_checkButton;
    QLabel *m_footer;
    QWidget *m_network;
    QWidget *m_details;
    bool m_showChecks = false;
    bool m_showInterfaces = false;
    AsyncTask m_run;
};

} // namespace quil
