#pragma once

#include "QuilLog/LogSink.h"

namespace quil {

// Writes each entry's line and a line break to standard output, on the
// calling thread. Stateless.
class ConsoleLogSink final : public LogSink {
public:
    void write(const LogEntry &entry) override;
};

} // namespace quil
