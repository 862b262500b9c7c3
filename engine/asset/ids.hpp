/*
 * Identifies assets by value in two forms. AssetId carries its asset type only at compile time,
 * while UntypedAssetId stores a TypeKey beside the same AssetIndex. Converting to the untyped form
 * records the key, and typed() checks it on the way back. The hashes all build on the one for
 * AssetIndex and agree with the equality operators, so ids can key unordered containers.
 */
#pragma once
// Asset ids: a slot index plus a generation, so an id of a removed asset never names a newer one.
#include "engine/asset/type_key.hpp"

#include <compare>
#include <cstdint>
#include <functional>
#include <limits>
#include <string>

namespace engine::asset {

struct AssetIndex {
    // The largest 32-bit value marks no slot, so a default-constructed index is invalid while slot
    // 0 stays usable.
    std::uint32_t index = std::numeric_limits<std::uint32_t>::max();
    std::uint32_t generation = 0;

    constexpr bool is_valid() const { return index != std::numeric_limits<std::uint32_t>::max(); }
    friend constexpr bool operator==(AssetIndex, AssetIndex) = default;
    // Member order decides: index first, then generation.
    friend constexpr auto operator<=>(AssetIndex, AssetIndex) = default;
};

template <class T>
struct AssetId {
    AssetIndex index;

    static constexpr AssetId invalid() { return {}; }
    constexpr bool is_valid() const { return index.is_valid(); }
    friend constexpr bool operator==(AssetId, AssetId) = default;
    friend constexpr auto operator<=>(AssetId, AssetId) = default;
};

struct UntypedAssetId {
    TypeKey type = nullptr;
    AssetIndex index;

    UntypedAssetId() = default;
    UntypedAssetId(TypeKey t, AssetIndex i) : type(t), index(i) {}
    template <class T>
    UntypedAssetId(AssetId<T> id) : type(type_key<T>()), index(id.index) {}

    bool is_valid() const { return type != nullptr && index.is_valid(); }
    template <class T>
    bool is() const {
        return type == type_key<T>();
    }
    // Reinterprets the id for T; an invalid id when the types differ.
    template <class T>
    AssetId<T> typed() const {
        return is<T>() ? AssetId<T>{index} : AssetId<T>{};
    }
    friend bool operator==(const UntypedAssetId&, const UntypedAssetId&) = default;
};

// "3v1" style text, like entity ids.
std::string to_string(AssetIndex index);
std::string to_string(const UntypedAssetId& id);
template <class T>
std::string to_string(AssetId<T> id) {
    return to_string(id.index);
}

} // namespace engine::asset

template <>
struct std::hash<engine::asset::AssetIndex> {
    std::size_t operator()(engine::asset::AssetIndex i) const noexcept {
        // Generation fills the upper 32 bits and index the lower: index 3, generation 1 packs to
        // 0x100000003, so distinct pairs never share a packed value.
        return std::hash<std::uint64_t>{}((std::uint64_t(i.generation) << 32) | i.index);
    }
};
template <class T>
struct std::hash<engine::asset::AssetId<T>> {
    std::size_t operator()(engine::asset::AssetId<T> id) const noexcept {
        return std::hash<engine::asset::AssetIndex>{}(id.index);
    }
};
template <>
struct std::hash<engine::asset::UntypedAssetId> {
    std::size_t operator()(const engine::asset::UntypedAssetId& id) const noexcept {
        // Mixing in the type key lets equal indices of different types hash differently, matching
        // equality, which compares both.
        return std::hash<engine::asset::AssetIndex>{}(id.index) ^ (std::hash<const void*>{}(id.type) << 1);
    }
};
