#pragma once

#include <QtGlobal>

namespace quil::test {

// Whether the process `pid` is gone: no such process, or a zombie nobody has
// reaped yet (a container's first process may never reap orphans).
bool isProcessGone(qint64 pid);

} // namespace quil::test
