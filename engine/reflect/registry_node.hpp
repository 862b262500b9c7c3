#pragma once
// The automatic registration list: every reflection declaration adds a node to it before main runs,
// and register_all_types (registry.hpp) registers the listed types.

#include "engine/reflect/ops.hpp"

namespace engine::reflect {

struct AutoRegistration {
    // Pushes this node onto the process-wide list (lock-free).
    explicit AutoRegistration(OpsFn ops) noexcept;
    AutoRegistration(const AutoRegistration&) = delete;
    AutoRegistration& operator=(const AutoRegistration&) = delete;

    OpsFn ops;
    const AutoRegistration* next = nullptr;
};

// The head of the list (most recently pushed first).
const AutoRegistration* auto_registrations();

} // namespace engine::reflect
