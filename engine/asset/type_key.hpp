#pragma once
// A stable identity and readable name per asset type, without RTTI.
#include "engine/ecs/core.hpp"

#include <string_view>

namespace engine::asset {

struct TypeInfo {
    std::string_view name;
};
using TypeKey = const TypeInfo*;

namespace detail {
template <class T>
inline constexpr TypeInfo type_info_v{engine::ecs::type_name<T>()};
} // namespace detail

template <class T>
constexpr TypeKey type_key() {
    return &detail::type_info_v<T>;
}

template <class T>
constexpr std::string_view type_name() {
    return detail::type_info_v<T>.name;
}

} // namespace engine::asset
