#pragma once

#include <QuilRQ7UploadUIKit/RQ7SectionWrapper.h>

#include <QString>

namespace quil {

class UserDefaults;

// The settings window's look for the upload sections: each one a collapsible
// section whose open state is kept under "settingsSectionExpanded." and its
// title (open when nothing is stored), the accessory beside the title.
class CollapsibleUploadSection {
public:
    static QString expandedKey(const QString &title);
    // `defaults` must outlive every section drawn with it.
    static RQ7SectionWrapper::Function wrapper(UserDefaults &defaults);
};

} // namespace quil
