#pragma once

#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>

#include <optional>

namespace quil {

class UserDefaults;

// The catalogue of factory values and the comparison of the stored settings
// with it: which stored keys are changed, which hold their factory value, and
// which are no setting of the catalogue. Pure apart from reading the store;
// keeps nothing between calls. Main thread.
class PrefsDiff {
public:
    PrefsDiff() = delete;

    enum class Group { camera, sales, general, other };
    enum class Status { changed, sameAsFactory, unknown };

    struct Factory {
        QString key;
        QString label;
        Group group;
        QVariant value; // a qlonglong, bool, double or QString
    };

    struct Row {
        QString key;
        QString label;
        Group group;
        QString current;
        std::optional<QString> factory;
        Status status;
        bool operator==(const Row &) const = default;
    };

    static QList<Group> allGroups();
    // "Camera", "Sales", "General", "Other keys".
    static QString title(Group group);
    static std::optional<Group> groupFromTitle(const QString &title);

    // Built afresh on every call, so the folder defaults follow the shared folder.
    static QList<Factory> factoryCatalogue();
    static QList<Row> compare(const QVariantMap &stored, const QList<Factory> &catalogue);
    static QString valueText(const QVariant &value);
    static bool matchesFactory(const QVariant &stored, const QVariant &factory);
    static QString reportText(const QList<Row> &rows, const QString &header);
};

// This application's own stored settings, without registered defaults or
// command-line arguments; empty when nothing is stored.
QVariantMap readOwnPrefsDomain(const UserDefaults &defaults);

} // namespace quil
