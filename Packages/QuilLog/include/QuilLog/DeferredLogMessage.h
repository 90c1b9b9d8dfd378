#pragma once

#include <QString>

namespace quil {

// A log message kept as what makes it, turned into text only where a sink
// asks for it, which may be another thread. Immutable once made; any thread.
class DeferredLogMessage {
public:
    virtual ~DeferredLogMessage() = default;
    virtual QString text() const = 0;
};

} // namespace quil
