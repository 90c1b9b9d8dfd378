#pragma once

#include <QuilCore/AppVersionInfo.h>
#include <QuilCore/ProvisioningProfile.h>

#include <QGroupBox>
#include <QList>

class QGridLayout;
class QPushButton;

namespace quil {

class Clock;

// The "Device List" section of the build information sheet: every device of a
// profile in four columns, ordered by the device ID, type or chip in either
// direction, with a button that copies a plain-text report to the clipboard.
// Owned by its parent widget; main thread.
class DeviceListSection : public QGroupBox {
    Q_OBJECT
public:
    enum class SortKey { Tail, Type, Chip };

    struct Options {
        SortKey sortKey = SortKey::Tail;
        bool sortAscending = true;
        bool copied = false;
        int tailWidth = 96;
        int chipWidth = 84;
        int prefixWidth = 96;
    };

    // `version` heads the report; `clock` dates the expiry phrase.
    DeviceListSection(ProvisioningProfile profile, Options options, AppVersionInfo version, Clock &clock,
                      QWidget *parent = nullptr);

    SortKey sortKey() const { return m_options.sortKey; }
    bool sortAscending() const { return m_options.sortAscending; }
    bool copied() const { return m_options.copied; }
    // The devices in the order shown.
    QList<ProvisionedDevice> displayedDevices() const;

    // A click on a column head: a new column sorts ascending, the same one flips.
    void sortBy(SortKey key);
    // Puts reportText() on the clipboard and marks the section as copied.
    void copyList();
    // The report of the profile and its devices in the order shown.
    QString reportText() const;

    // Stable ascending sort by the column's three keys, reversed when descending.
    static QList<ProvisionedDevice> sortedDevices(QList<ProvisionedDevice> devices, SortKey key, bool ascending);
    static QString reportText(const ProvisioningProfile &profile, const QList<ProvisionedDevice> &ordered,
                              const QString &versionSummary, const QDateTime &now);

private:
    void rebuildRows();
    QPushButton *makeSortButton(const QString &title, SortKey key);

    ProvisioningProfile m_profile;
    Options m_options;
    AppVersionInfo m_version;
    Clock &m_clock;
    QGridLayout *m_grid = nullptr;
    QList<QWidget *> m_rowWidgets;
    QList<QPushButton *> m_sortButtons;
    QPushButton *m_copyButton = nullptr;
};

} // namespace quil
