#pragma once

namespace quil {

struct LogEntry;

// Where admitted entries go. `write` runs on the thread that logs, for every
// entry, and must neither block on slow work nor throw.
class LogSink {
public:
    virtual ~LogSink() = default;
    virtual void write(const LogEntry &entry) = 0;
    // Whether `write` takes an entry whose message is still deferred (and
    // makes its text later, off the caller's thread). The logger makes the
    // text once on the calling thread unless every sink does.
    virtual bool formatsLater() const { return false; }
};

} // namespace quil
