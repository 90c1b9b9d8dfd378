#pragma once

#include <QStringView>

#include <optional>

namespace quil::QuilVideoNaming {

// QuilVideoNaming::customerID without copying: a view into `fileName`.
std::optional<QStringView> customerIDView(QStringView fileName);

} // namespace quil::QuilVideoNaming
