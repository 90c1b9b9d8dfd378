#pragma once

#include <QuilPlatform/PropertyList.h>

#include <QByteArray>
#include <QString>
#include <QVariant>

namespace quil::test {

// Writes keyed archives in the layout of the other OS's keyed archiver, so that
// tests can make the companion applications' stored values: objects go into
// "$objects" and are referred to as {"CF$UID": n}; index 0 is "$null".
class KeyedArchiveBuilder {
public:
    KeyedArchiveBuilder();

    static QVariant reference(qlonglong uid);
    static QVariant nullReference() { return reference(0); }

    // Appends any entry as it stands and returns its reference.
    QVariant add(const QVariant &entry);
    // An object of `className` whose fields are given as stored (references or
    // inline numbers and Booleans).
    QVariant addObject(const QString &className, QVariantMap fields);
    // Plain values: text, numbers and data go in as they are, lists become
    // NSArray, maps NSDictionary, QUrl NSURL; an invalid QVariant is the null
    // reference.
    QVariant encode(const QVariant &value);

    QVariantList &objects() { return m_objects; }
    QByteArray data(const QVariant &root, PropertyList::Format format = PropertyList::Format::Binary) const;

private:
    QVariant classReference(const QString &className);

    QVariantList m_objects;
};

} // namespace quil::test
