#pragma once

#include <exception>

namespace quil {

// Thrown by a cancellable await (sleepFor, a cancelled token's check) once its
// flow has been cancelled. Flows let it unwind; only their owner cares.
class CancellationError : public std::exception {
public:
    const char *what() const noexcept override { return "cancelled"; }
};

} // namespace quil
