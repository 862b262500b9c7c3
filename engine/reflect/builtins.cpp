// Reflection of the engine's leaf types: booleans, integers, floats and strings (all opaque).

#include <string>

#include "engine/reflect/reflect.hpp"

namespace engine::reflect {

namespace {

// 64-bit FNV-1a: each byte is mixed in before the multiplication, so byte order matters. Empty
// input returns the starting value. The bytes are read as unsigned, so the result does not depend
// on whether char is signed.
std::uint64_t fnv(std::string_view bytes) {
    std::uint64_t h = 0xCBF29CE484222325ull;
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}

template <class T> bool eq(const void* a, const void* b) {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}
// Integers and strings have a strong or weak order that is converted to a partial one. For floats
// a NaN gives "unordered" inside a filled optional, which differs from an empty optional.
template <class T> std::optional<std::partial_ordering> cmp(const void* a, const void* b) {
    return std::partial_ordering(*static_cast<const T*>(a) <=> *static_cast<const T*>(b));
}
// The value is widened to 64 bits first, so equal numbers hash alike whatever their width: an i8
// of 5 and a u64 of 5 agree. Negative values are sign-extended, so an i8 of -1 hashes like the
// largest u64. The bytes are taken in the machine's own order, so hashes can differ between
// platforms.
template <class T> std::optional<std::uint64_t> int_hash(const void* a) {
    std::uint64_t v = static_cast<std::uint64_t>(*static_cast<const T*>(a));
    return fnv(std::string_view(reinterpret_cast<const char*>(&v), sizeof v));
}
std::optional<std::uint64_t> string_hash(const void* a) {
    return fnv(*static_cast<const std::string*>(a));
}

// std::to_string promotes the 8-bit types to int, so an i8 of 65 prints as "65" and not as the
// letter A.
template <class T> bool int_debug(const void* a, Formatter& f) {
    return f.write(std::to_string(*static_cast<const T*>(a)));
}
bool bool_debug(const void* a, Formatter& f) {
    return f.write(*static_cast<const bool*>(a) ? "true" : "false");
}
// The float travels as a double; the true flag makes the writer use float precision for its
// thresholds and digits.
bool f32_debug(const void* a, Formatter& f) {
    return write_debug_float(f, *static_cast<const float*>(a), true);
}
bool f64_debug(const void* a, Formatter& f) {
    return write_debug_float(f, *static_cast<const double*>(a), false);
}
bool string_debug(const void* a, Formatter& f) {
    return write_debug_string(f, *static_cast<const std::string*>(a));
}

// Defines the path, shape and operation table of one leaf type. NAME serves as full path, short
// path and identifier, with an empty module. The shape and table are constexpr, so they exist
// before dynamic initialisers run. A null HASH marks a type without a hash.
#define DUSKMERE_LEAF(T, NAME, HASH, DEBUG)                                                                  \
    const TypePath& path_##NAME() {                                                                          \
        static constexpr TypePath p{#NAME, #NAME, #NAME, {}};                                                \
        return p;                                                                                            \
    }                                                                                                        \
    constexpr OpaqueShape shape_##NAME{&eq<T>, &cmp<T>, HASH, DEBUG};                                        \
    constexpr TypeOps ops_##NAME =                                                                           \
        detail::make_ops<T, Kind::Opaque>(&path_##NAME, &shape_##NAME, &OPAQUE_KIND);

DUSKMERE_LEAF(bool, bool, &int_hash<bool>, &bool_debug)
DUSKMERE_LEAF(std::int8_t, i8, &int_hash<std::int8_t>, &int_debug<std::int8_t>)
DUSKMERE_LEAF(std::uint8_t, u8, &int_hash<std::uint8_t>, &int_debug<std::uint8_t>)
DUSKMERE_LEAF(std::int16_t, i16, &int_hash<std::int16_t>, &int_debug<std::int16_t>)
DUSKMERE_LEAF(std::uint16_t, u16, &int_hash<std::uint16_t>, &int_debug<std::uint16_t>)
DUSKMERE_LEAF(std::int32_t, i32, &int_hash<std::int32_t>, &int_debug<std::int32_t>)
DUSKMERE_LEAF(std::uint32_t, u32, &int_hash<std::uint32_t>, &int_debug<std::uint32_t>)
DUSKMERE_LEAF(std::int64_t, i64, &int_hash<std::int64_t>, &int_debug<std::int64_t>)
DUSKMERE_LEAF(std::uint64_t, u64, &int_hash<std::uint64_t>, &int_debug<std::uint64_t>)
// Floats have no hash: equal values may differ in their bits (0.0 and -0.0).
DUSKMERE_LEAF(float, f32, nullptr, &f32_debug)
DUSKMERE_LEAF(double, f64, nullptr, &f64_debug)
#undef DUSKMERE_LEAF

const TypePath& path_string() {
    // Written out by hand because the full path differs from the short name and there is a module,
    // which the macro cannot express. The order is full path, short path, identifier, module.
    static constexpr TypePath p{"std::string", "string", "string", "std"};
    return p;
}
constexpr OpaqueShape shape_string{&eq<std::string>, &cmp<std::string>, &string_hash, &string_debug};
constexpr TypeOps ops_string =
    detail::make_ops<std::string, Kind::Opaque>(&path_string, &shape_string, &OPAQUE_KIND);

} // namespace

// The tables above are local to this source file; these overloads, chosen by Tag, give the outside
// access to them. Each returns the same object on every call, which matters because assign in
// core.cpp compares tables by address.
const TypeOps& duskmere_reflect_ops(Tag<bool>) {
    return ops_bool;
}
const TypeOps& duskmere_reflect_ops(Tag<std::int8_t>) {
    return ops_i8;
}
const TypeOps& duskmere_reflect_ops(Tag<std::uint8_t>) {
    return ops_u8;
}
const TypeOps& duskmere_reflect_ops(Tag<std::int16_t>) {
    return ops_i16;
}
const TypeOps& duskmere_reflect_ops(Tag<std::uint16_t>) {
    return ops_u16;
}
const TypeOps& duskmere_reflect_ops(Tag<std::int32_t>) {
    return ops_i32;
}
const TypeOps& duskmere_reflect_ops(Tag<std::uint32_t>) {
    return ops_u32;
}
const TypeOps& duskmere_reflect_ops(Tag<std::int64_t>) {
    return ops_i64;
}
const TypeOps& duskmere_reflect_ops(Tag<std::uint64_t>) {
    return ops_u64;
}
const TypeOps& duskmere_reflect_ops(Tag<float>) {
    return ops_f32;
}
const TypeOps& duskmere_reflect_ops(Tag<double>) {
    return ops_f64;
}
const TypeOps& duskmere_reflect_ops(Tag<std::string>) {
    return ops_string;
}

} // namespace engine::reflect
