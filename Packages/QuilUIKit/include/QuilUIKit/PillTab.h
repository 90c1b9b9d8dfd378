#pragma once

#include <QString>
#include <QVariant>

#include <optional>

namespace quil {

// One tab of PillTabs: the value it stands for (unique within one control),
// its title (shown verbatim), an optional symbol before the title, and an
// optional busy flag (absent: no indicator and no room for one; false: room
// kept, nothing shown; true: indicator shown). A plain value.
struct PillTab {
    QVariant value;
    QString title;
    QString systemImage;
    std::optional<bool> busy;

    friend bool operator==(const PillTab &, const PillTab &) = default;
};

} // namespace quil
