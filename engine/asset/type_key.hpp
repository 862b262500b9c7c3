#pragma once
// A stable identity and readable name per asset type, without RTTI.
#include <string_view>

namespace engine::asset {

struct TypeInfo {
    std::string_view name;
};
using TypeKey = const TypeInfo*;

namespace detail {
template <class T>
consteval std::string_view raw_type_name() {
    std::string_view pretty = __PRETTY_FUNCTION__;
    auto start = pretty.find("T = ");
    if (start == std::string_view::npos) return pretty;
    start += 4;
    auto end = pretty.find_first_of(";]", start);
    return pretty.substr(start, end - start);
}
template <class T>
inline constexpr TypeInfo type_info_v{raw_type_name<T>()};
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
