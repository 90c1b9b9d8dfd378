#pragma once

namespace quil {

struct LogEntry;

// Where admitted entries go. `write` runs on the thread that logs, for every
// entry, and must neither block on slow work nor throw.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry &entry) = 0;
};

} // namespace quil
