/*
 * Gives each engine type one constant table that describes it, handed out by the overload of
 * duskmere_reflect_ops that the Tag argument selects. A record's table lists its members by
 * offset, JSON reader and a function returning the member's own table, so a walk over a Color can
 * go on into its space and its floats. Registration objects at namespace scope pass on tables by
 * function pointer during static initialisation. The JSON overloads at the end hand the same
 * tables to one shared reader, so a change to a row alters reading and reflection together.
 */
#pragma once
// Reflection of the engine's own value types that game records hold: entities (opaque, printed
// "{index}v{generation}"), integer grid vectors, float vectors and colours (structs). Include this
// header where a declared record has a field of one of these types.

#include "engine/ecs/core.hpp"
#include "engine/math/vec.hpp"
#include "engine/reflect/declare.hpp"
#include "engine/render/color.hpp"

namespace engine::reflect {

namespace detail {

// The shape table stores this as an untyped function, so p must point to an Entity. Index 3 with
// generation 2 prints as 3v2, and a refused write is passed on as false.
inline bool entity_debug(const void* p, Formatter& f) {
    const auto& e = *static_cast<const engine::ecs::Entity*>(p);
    return f.write(std::to_string(e.index) + "v" + std::to_string(e.generation));
}
// The multiplier is odd, so multiplication modulo 2^64 maps distinct bit patterns to distinct
// hashes; the wrap-around is intended and well defined for unsigned values. It depends on the same
// bits as identity does, and a result is always present.
inline std::optional<std::uint64_t> entity_hash(const void* p) {
    return static_cast<const engine::ecs::Entity*>(p)->to_bits() * 0x9E3779B97F4A7C15ull;
}
} // namespace detail

// The address of the returned table serves as the identity of the type: the opaque operations
// compare ops pointers to decide whether two values have the same type. The static local in an
// inline function gives the whole program one such object.
inline const TypeOps& duskmere_reflect_ops(Tag<engine::ecs::Entity>) {
    using T = engine::ecs::Entity;
    static constexpr OpaqueShape shape{&detail::opaque_eq<T>, &detail::opaque_cmp<T>, &detail::entity_hash,
                                       &detail::entity_debug};
    static constexpr TypeOps ops = detail::make_ops<T, Kind::Opaque>(
        []() -> const TypePath& {
            // The path is returned by reference, so it has to be static to outlive the call.
            static constexpr TypePath p = detail::split_path("engine::ecs::Entity");
            return p;
        },
        &shape, &OPAQUE_KIND);
    return ops;
}

// Member types come from decltype, so the same rows serve integer and float vectors. T needs
// members named x and y, and the 2 in the shape must equal the number of rows, because walks trust
// that count.
#define DUSKMERE_ENGINE_XY(T, PATH)                                                                          \
    inline const TypeOps& duskmere_reflect_ops(Tag<T>) {                                                     \
        static constexpr FieldDesc fields[] = {                                                              \
            {{"x", offsetof(T, x), &json::read_erased<decltype(T::x)>, json::Presence::Required},            \
             &ops_of<decltype(T::x)>},                                                                       \
            {{"y", offsetof(T, y), &json::read_erased<decltype(T::y)>, json::Presence::Required},            \
             &ops_of<decltype(T::y)>}};                                                                      \
        static constexpr StructShape shape{fields, 2};                                                       \
        static constexpr TypeOps ops = detail::make_ops<T, Kind::Struct>(                                    \
            []() -> const TypePath& {                                                                        \
                static constexpr TypePath p = detail::split_path(PATH);                                      \
                return p;                                                                                    \
            },                                                                                               \
            &shape, &STRUCT_KIND);                                                                           \
        return ops;                                                                                          \
    }
DUSKMERE_ENGINE_XY(engine::math::IVec2, "engine::math::IVec2")
DUSKMERE_ENGINE_XY(engine::math::UVec2, "engine::math::UVec2")
DUSKMERE_ENGINE_XY(engine::math::Vec2, "engine::math::Vec2")
#undef DUSKMERE_ENGINE_XY

inline const TypeOps& duskmere_reflect_ops(Tag<engine::render::ColorSpace>) {
    using T = engine::render::ColorSpace;
    // Entry i is the stored integer of variants[i]. Both arrays must keep the same order and
    // length, since a lookup by value yields an index that is then used on the variants.
    static constexpr std::int64_t values[] = {0, 1};
    static constexpr VariantDesc variants[] = {{"Srgb", "", VariantKind::Unit, false, nullptr, 0},
                                               {"Linear", "", VariantKind::Unit, false, nullptr, 0}};
    static constexpr EnumShape shape = detail::unit_enum_shape<T>(variants, values, 2);
    static constexpr TypeOps ops = detail::make_ops<T, Kind::Enum>(
        []() -> const TypePath& {
            static constexpr TypePath p = detail::split_path("engine::render::ColorSpace");
            return p;
        },
        &shape, &ENUM_KIND);
    return ops;
}

// Row order matters to struct_cmp: when both sides list their fields alike, the first unequal
// field decides. Here that is space, and enum_cmp gives no order between Srgb and Linear, so
// colours in different spaces have no order either, whatever their channels.
inline const TypeOps& duskmere_reflect_ops(Tag<engine::render::Color>) {
    using T = engine::render::Color;
    static constexpr FieldDesc fields[] = {
        {{"space", offsetof(T, space), &json::read_erased<engine::render::ColorSpace>,
          json::Presence::Required},
         &ops_of<engine::render::ColorSpace>},
        {{"r", offsetof(T, r), &json::read_erased<float>, json::Presence::Required}, &ops_of<float>},
        {{"g", offsetof(T, g), &json::read_erased<float>, json::Presence::Required}, &ops_of<float>},
        {{"b", offsetof(T, b), &json::read_erased<float>, json::Presence::Required}, &ops_of<float>},
        {{"a", offsetof(T, a), &json::read_erased<float>, json::Presence::Required}, &ops_of<float>}};
    static constexpr StructShape shape{fields, 5};
    static constexpr TypeOps ops = detail::make_ops<T, Kind::Struct>(
        []() -> const TypePath& {
            static constexpr TypePath p = detail::split_path("engine::render::Color");
            return p;
        },
        &shape, &STRUCT_KIND);
    return ops;
}

// An inline variable is one object for the program however many sources include this header, so
// each of these is constructed once.
inline const AutoRegistration engine_entity_registration{&ops_of<engine::ecs::Entity>};
inline const AutoRegistration engine_ivec2_registration{&ops_of<engine::math::IVec2>};
inline const AutoRegistration engine_uvec2_registration{&ops_of<engine::math::UVec2>};
inline const AutoRegistration engine_vec2_registration{&ops_of<engine::math::Vec2>};
inline const AutoRegistration engine_color_registration{&ops_of<engine::render::Color>};

} // namespace engine::reflect

namespace engine::json {

// The generated readers of the engine's reflected structs and enums.
inline Result read_json_derived(const Value& v, engine::math::IVec2& out) {
    // The table and the pointer must name the same type: read_reflected sees only an untyped
    // address and writes at the offsets the table gives.
    return reflect::detail::read_reflected(reflect::ops_of<engine::math::IVec2>(), v, &out);
}
inline Result read_json_derived(const Value& v, engine::math::UVec2& out) {
    return reflect::detail::read_reflected(reflect::ops_of<engine::math::UVec2>(), v, &out);
}
inline Result read_json_derived(const Value& v, engine::math::Vec2& out) {
    return reflect::detail::read_reflected(reflect::ops_of<engine::math::Vec2>(), v, &out);
}
// Goes through the enum branch of read_reflected. Neither variant has fields, so once the tag is
// matched and no data is found, the integer of the variant is all that is written.
inline Result read_json_derived(const Value& v, engine::render::ColorSpace& out) {
    return reflect::detail::read_reflected(reflect::ops_of<engine::render::ColorSpace>(), v, &out);
}
inline Result read_json_derived(const Value& v, engine::render::Color& out) {
    return reflect::detail::read_reflected(reflect::ops_of<engine::render::Color>(), v, &out);
}

} // namespace engine::json
