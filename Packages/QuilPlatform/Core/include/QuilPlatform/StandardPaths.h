#pragma once

#include <QString>

namespace quil {

// The user's standard folders, as the rest of QuilVideo names them. Built on
// QStandardPaths, so QStandardPaths' test mode redirects them all. The folders
// are not created here; whoever writes into one creates it.
class StandardPaths {
public:
    static QString logs();               // $XDG_STATE_HOME/Logs
    static QString applicationSupport(); // $XDG_DATA_HOME
    static QString caches();             // $XDG_CACHE_HOME
    static QString preferences();        // $XDG_CONFIG_HOME/Preferences
    static QString movies();             // the XDG videos folder
    static QString pictures();
    static QString desktop();
    static QString downloads();
    static QString home();
    // The folder the photo system and QuilVideo share: $QUIL_SHARED_FOLDER, else /home/Shared.
    static QString sharedFolder();
};

} // namespace quil
