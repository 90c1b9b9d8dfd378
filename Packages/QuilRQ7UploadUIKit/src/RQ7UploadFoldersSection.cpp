/*
 * Puts the two upload folders, the one waiting files are taken from and the one for done files, in
 * a column of folder rows. A folder picked in a row is written to the defaults under that row's
 * key, and the station then applies its settings. Changes to the defaults come back the other way
 * and update the matching row.
 */
#include "QuilRQ7UploadUIKit/RQ7UploadFoldersSection.h"

#include "QuilRQ7UploadUIKit/RQ7UploadFolderRow.h"

#include <QuilRQ7Upload/RQ7UploadStation.h>
#include <QuilPlatform/UserDefaults.h>

#include <QVBoxLayout>

namespace quil {

RQ7UploadFoldersSection::RQ7UploadFoldersSection(RQ7UploadStation &station, QWidget *extra, QWidget *parent)
    : RQ7Section(QStringLiteral("Upload Folders"), new QWidget, nullptr, parent)
    , m_station(station)
{
    setObjectName(QStringLiteral("rq7UploadFoldersSection"));
    using Key = RQ7UploadPrefs::Key;
    const RQ7UploadPrefs &prefs = station.prefs();
    auto *column = new QVBoxLayout(rows());
    column->setContentsMargins(0, 0, 0, 0);
    // A folder without a stored path shows the default path for its key.
    const auto stored = [&prefs](Key key) {
        return prefs.defaults->stringValue(prefs.key(key), prefs.defaultFolderPath(key));
    };
    const auto storeTo = [this](Key key) {
        // The key is captured by value because the callback lives on in the row long after this
        // constructor has returned.
        return [this, key](const QString &path) {
            m_station.prefs().defaults->set(m_station.prefs().key(key), path);
            m_station.applyPrefs();
        };
    };
    m_forUpload = new RQ7UploadFolderRow(QStringLiteral("forUpload"), stored(Key::ForUploadFolder),
                                         storeTo(Key::ForUploadFolder), rows());
    m_forUpload->setObjectName(QStringLiteral("forUploadRow"));
    m_done = new RQ7UploadFolderRow(QStringLiteral("doneUpload"), stored(Key::DoneFolder), storeTo(Key::DoneFolder),
                                    rows());
    m_done->setObjectName(QStringLiteral("doneUploadRow"));
    column->addWidget(m_forUpload);
    column->addWidget(m_done);
    if (extra)
        column->addWidget(extra);
    // A path stored elsewhere shows here too.
    connect(prefs.defaults, &UserDefaults::changed, this, [this, stored](const QString &key) {
        const RQ7UploadPrefs &prefs = m_station.prefs();
        if (key == prefs.key(Key::ForUploadFolder))
            m_forUpload->setPath(stored(Key::ForUploadFolder));
        else if (key == prefs.key(Key::DoneFolder))
            m_done->setPath(stored(Key::DoneFolder));
    });
}

} // namespace quil
