#pragma once

#include "Settings/PrefsDiff.h"

#include <QDialog>

#include <functional>

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace quil {

class UserDefaults;

// "Changes from Factory Settings": which stored settings differ from a new
// install, grouped by station, the ones stored with their factory value and
// the stored keys that are no setting; copies the comparison as text. Reads
// the settings only. Main thread.
class FactoryChangesView : public QDialog {
    Q_OBJECT
public:
    FactoryChangesView(UserDefaults &defaults, std::function<void()> onDone, QWidget *parent = nullptr);

    const QList<PrefsDiff::Row> &rows() const { return m_rows; }
    QLabel *summaryLabel() const { return m_summary; }
    QTreeWidget *list() const { return m_list; }
    QPushButton *copyButton() const { return m_copy; }

    // "1 setting differ…", "3 settings differ…", or none at all.
    static QString summaryText(const QList<PrefsDiff::Row> &rows);
    // The report's first line, naming this computer.
    static QString reportHeader();

    void copyReport();
    void refresh();
    void logShown() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    void fill();

    UserDefaults &m_defaults;
    std::function<void()> m_onDone;
    QList<PrefsDiff::Row> m_rows;
    bool m_showSame = false;
    bool m_copied = false;
    QLabel *m_summary = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_copy = nullptr;
    QTreeWidgetItem *m_sameGroup = nullptr;
};

} // namespace quil
