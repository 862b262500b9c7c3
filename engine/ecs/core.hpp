#pragma once
// Basic vocabulary of the entity-component-system world: entity ids, change ticks, type ids.
#include <fmt/format.h>

#include <compare>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace engine::ecs {

// A generational entity id. A dead id never resolves to a live entity.
struct Entity {
    std::uint32_t index = 0xFFFFFFFFu;
    std::uint32_t generation = 0;

    static const Entity PLACEHOLDER;

    constexpr bool operator==(const Entity&) const = default;
    // Index first, then generation: one integer comparison.
    constexpr auto operator<=>(const Entity& o) const {
        return ((std::uint64_t(index) << 32) | generation) <=> ((std::uint64_t(o.index) << 32) | o.generation);
    }
    constexpr std::uint64_t to_bits() const { return (std::uint64_t(generation) << 32) | index; }
    std::string to_string() const { return fmt::format("{}v{}", index, generation); }
};
inline constexpr Entity Entity::PLACEHOLDER{0xFFFFFFFFu, 0};

// Change ticks. They wrap; comparisons are made relative to the running system's tick.
using Tick = std::uint32_t;

// True when `tick` is newer than the system's previous run.
constexpr bool tick_is_newer(Tick tick, Tick last_run, Tick this_run) {
    return Tick(this_run - last_run) > Tick(this_run - tick);
}

// Dense process-wide index per C++ type, used to address storages, resources and events. Indices
// start at 1: 0 is no type's.
std::uint32_t next_type_index();
namespace detail {
template <class T>
[[gnu::noinline, gnu::cold]] std::uint32_t assign_type_index() {
    static const std::uint32_t index = next_type_index();
    return index;
}
// Filled in while the program starts, before main; 0 until then.
template <class T>
inline const std::uint32_t early_type_index = assign_type_index<T>();
} // namespace detail
// A hot-path lookup is one load: the index was assigned before main. Only code running during
// static initialisation can find it unset; it then takes the out-of-line path.
template <class T>
[[gnu::always_inline]] inline std::uint32_t type_index() {
    const std::uint32_t index = detail::early_type_index<T>;
    return index != 0 ? index : detail::assign_type_index<T>();
}
// For lookups only (finding a column, a set, a resource): a plain load with no out-of-line path,
// so a loop of lookups keeps its values in registers. During static initialisation it can still
// read 0, which names nothing, and the lookup finds nothing.
template <class T>
[[gnu::always_inline]] inline std::uint32_t lookup_type_index() {
    return detail::early_type_index<T>;
}

template <class T>
constexpr std::string_view type_name() {
    std::string_view p = __PRETTY_FUNCTION__;
    auto start = p.find("T = ");
    if (start == std::string_view::npos) return p;
    start += 4;
    auto end = p.find_first_of(";]", start);
    return p.substr(start, end - start);
}

// Last path segment of a type name, ignoring template arguments ("a::b::Foo<int>" -> "Foo<int>").
std::string_view short_type_name(std::string_view full);

} // namespace engine::ecs

template <>
struct std::hash<engine::ecs::Entity> {
    std::size_t operator()(const engine::ecs::Entity& e) const noexcept { return std::hash<std::uint64_t>{}(e.to_bits()); }
};

// Defined in core.cpp: formatting in the header instantiated fmt's whole formatting engine in every
// source that logs an entity.
template <>
struct fmt::formatter<engine::ecs::Entity> : fmt::formatter<std::string_view> {
    fmt::format_context::iterator format(const engine::ecs::Entity& e, fmt::format_context& ctx) const;
};
