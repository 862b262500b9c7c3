#pragma once
// One declaration per type. Written at namespace scope, in the type's own namespace, right after the
// type, it gives the type its identity, description, reflected access, dynamic copies, apply,
// from-reflect, clone, comparison, hashing, debug text, automatic registration and JSON reader.
//
//   struct HitRules { bool can_miss; bool can_crit; std::int32_t base_accuracy; };
//   DUSKMERE_REFLECT(HitRules, can_miss, can_crit, base_accuracy)
//
// Records (DUSKMERE_REFLECT): fields in declaration order; JSON keys are the field names. A field
// written `(name, default)` keeps its default member value when the JSON key is absent (or when an
// array form ends before it); std::optional fields read a missing key as empty; every other field is
// required. DUSKMERE_REFLECT_TUPLE lists the fields of a tuple struct (positional, no names).
//
// Plain enumerations (DUSKMERE_REFLECT_ENUM): the enumerators in order. Their JSON names are the
// snake_case forms of the names; `(Name, "json_name")` overrides one:
//   enum class AbilityTargetType : std::uint8_t { Own, Ally, Enemy };
//   DUSKMERE_REFLECT_ENUM(AbilityTargetType, (Own, "self"), Ally, Enemy)
//
// Enumerations with data (DUSKMERE_REFLECT_VARIANT): a struct holding a std::variant member; the
// variants are listed in the order of the variant's alternatives:
//   UNIT(Name)                 the alternative is an empty struct
//   NEWTYPE(Name)              a tuple variant whose one field is the alternative itself
//   TUPLE(Name, f1, f2...)     a tuple variant made of the alternative's members, by position
//   STRUCT(Name, f1, f2...)    a struct variant made of the alternative's members, by name
//   UNIT_AS(Name, "json"), NEWTYPE_AS(Name, "json"), TUPLE_AS(Name, "json", f...), STRUCT_AS(...)
//   struct SpawnPlacementRule {
//       struct ExactTileOnly {};
//       struct NearestValidTile { std::uint32_t max_radius = 0; };
//       std::variant<ExactTileOnly, NearestValidTile> value;
//   };
//   DUSKMERE_REFLECT_VARIANT(SpawnPlacementRule, value, UNIT(ExactTileOnly), STRUCT(NearestValidTile,
//   max_radius))
// Alternatives nested in their enum should carry no default member initializers (or the enum should
// have a default constructor): inside the unfinished enclosing class they make the std::variant member
// look non-default-constructible. Reading and reflection value-initialize alternatives anyway.
//
// Out of line: a type whose header many files include can keep the generated code in one source
// file. The header says DUSKMERE_REFLECT_DECLARE(Type) after the type; one .cpp, in the same
// namespace, says DUSKMERE_REFLECT_DEFINE / _TUPLE_DEFINE / _ENUM_DEFINE / _VARIANT_DEFINE with the
// same arguments as the inline forms. The type's registration node then lives in that .cpp, which
// every user of the type links (it defines the type's operation table).
//
// Opaque values (DUSKMERE_REFLECT_OPAQUE): compared with ==, ordered with <=> and hashed with
// std::hash when the type has them.
//
// Fields kept out of the description: list only the described fields, and name the others, before
// the declaration, with DUSKMERE_REFLECT_NOT_CLONEABLE(Type, field...). Reflection does not see
// them, and a reflected clone of the record fails with a FieldNotCloneable error naming the first,
// instead of building a copy that silently lacks them.
//
// The type path is the enclosing namespace path plus the name. A type states its own with
// DUSKMERE_TYPE_PATH(Type, "norrick_dice::Dice") before its declaration.
//
// A type with a special form supplies, in its namespace and before its declaration:
//   engine::json::Result read_json(const engine::json::Value& value, Type& out);  // its JSON reader
//   bool write_debug(engine::reflect::Formatter& f, const Type& value);             // its debug text
// `read_json` gets a default-constructed `out`; refusals are built with engine/json/error.hpp and
// positioned at the refused value, e.g.
//   return std::unexpected(engine::json::invalid_type(value, "an integer or a dice string"));
// `write_debug` writes through f.write(...) and returns false as soon as a write fails.

#include <array>
#include <cstddef>
#include <variant>

#include "engine/ecs/core.hpp"
#include "engine/reflect/pp.hpp"
#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry_node.hpp"

namespace engine::reflect::detail {

template <class T> constexpr std::string_view raw_type_name() { return engine::ecs::type_name<T>(); }

template <class T> constexpr std::string_view declared_type_path() {
    if constexpr (requires { duskmere_type_path(Tag<T>{}); })
        return duskmere_type_path(Tag<T>{});
    else
        return raw_type_name<T>();
}

template <class T> struct TypeNameStorage {
    static constexpr auto value = [] {
        constexpr std::string_view name = declared_type_path<T>();
        std::array<char, name.size() + 1> out{};
        for (std::size_t i = 0; i < name.size(); ++i)
            out[i] = name[i];
        return out;
    }();
};

constexpr TypePath split_path(std::string_view full) {
    std::size_t cut = full.rfind("::");
    if (cut == std::string_view::npos)
        return TypePath{full, full, full, {}};
    std::string_view name = full.substr(cut + 2);
    return TypePath{full, name, name, full.substr(0, cut)};
}

template <class T> const TypePath& static_path() {
    static constexpr TypePath path =
        split_path(std::string_view(TypeNameStorage<T>::value.data(), TypeNameStorage<T>::value.size() - 1));
    return path;
}

// The fields a record carries outside its description (DUSKMERE_REFLECT_NOT_CLONEABLE).
struct NotCloneable {
    const std::string_view* names = nullptr;
    std::size_t count = 0;
};
template <class T> constexpr NotCloneable not_cloneable_fields() {
    if constexpr (requires { duskmere_not_cloneable(Tag<T>{}); })
        return duskmere_not_cloneable(Tag<T>{});
    else
        return {};
}

template <class T>
concept HasCustomDebug = requires(Formatter& f, const T& v) {
    { write_debug(f, v) } -> std::same_as<bool>;
};
template <class T> bool custom_debug(const void* p, Formatter& f) {
    return write_debug(f, *static_cast<const T*>(p));
}

template <class T, Kind K> constexpr TypeOps declared_ops(const void* shape, const KindOps* k) {
    TypeOps ops = make_ops<T, K>(&static_path<T>, shape, k);
    if constexpr (HasCustomDebug<T>)
        ops.custom_debug = &custom_debug<T>;
    return ops;
}

template <class T> struct IsOptional : std::false_type {};
template <class T> struct IsOptional<std::optional<T>> : std::true_type {};
template <class F> constexpr json::Presence field_presence() {
    return IsOptional<F>::value ? json::Presence::Optional : json::Presence::Required;
}

// Snake-case JSON names of an enumeration, made once on first use.
const std::string_view* make_json_names(const EnumShape& shape);
template <class T> const std::string_view* enum_json_names() {
    static const std::string_view* names = make_json_names(*static_cast<const EnumShape*>(ops_of<T>().shape));
    return names;
}

template <class E>
constexpr EnumShape unit_enum_shape(const VariantDesc* variants, const std::int64_t* values,
                                    std::size_t count) {
    EnumShape s{};
    s.variants = variants;
    s.count = count;
    s.values = values;
    s.int_size = sizeof(E);
    s.int_signed = std::is_signed_v<std::underlying_type_t<E>>;
    s.json_names = &enum_json_names<E>;
    return s;
}

template <class V> std::size_t variant_index(const void* v) {
    return static_cast<const V*>(v)->index();
}
template <class V> void* variant_payload(void* v) {
    return std::visit([](auto& alt) -> void* { return &alt; }, *static_cast<V*>(v));
}
template <class V, std::size_t... I>
void* variant_emplace_at(V& v, std::size_t index, std::index_sequence<I...>) {
    void* out = nullptr;
    // Built from a value-initialized alternative: default-constructibility of a nested alternative is
    // not known inside its enclosing class, so the argument-less emplace may be unavailable.
    (void)((index == I ? (out = &v.template emplace<I>(std::variant_alternative_t<I, V>{}), true) : false) ||
           ...);
    return out;
}
template <class V> void* variant_emplace(void* v, std::size_t index) {
    return variant_emplace_at(*static_cast<V*>(v), index, std::make_index_sequence<std::variant_size_v<V>>{});
}

template <class T, class V>
constexpr EnumShape variant_enum_shape(const VariantDesc* variants, std::size_t count, std::size_t offset) {
    EnumShape s{};
    s.variants = variants;
    s.count = count;
    s.variant_offset = offset;
    s.v_index = &variant_index<V>;
    s.v_payload = &variant_payload<V>;
    s.v_emplace = &variant_emplace<V>;
    s.json_names = &enum_json_names<T>;
    return s;
}

template <class T> bool opaque_eq(const void* a, const void* b) {
    return *static_cast<const T*>(a) == *static_cast<const T*>(b);
}
template <class T> std::optional<std::partial_ordering> opaque_cmp(const void* a, const void* b) {
    return std::partial_ordering(*static_cast<const T*>(a) <=> *static_cast<const T*>(b));
}
template <class T> std::optional<std::uint64_t> opaque_hash(const void* a) {
    return static_cast<std::uint64_t>(std::hash<T>{}(*static_cast<const T*>(a)));
}
bool opaque_debug_name(const TypePath& path, Formatter& f);
template <class T> bool opaque_debug(const void* a, Formatter& f) {
    if constexpr (HasCustomDebug<T>)
        return write_debug(f, *static_cast<const T*>(a));
    else
        return opaque_debug_name(static_path<T>(), f);
}
template <class T> constexpr OpaqueShape opaque_shape() {
    OpaqueShape s{};
    s.eq = &opaque_eq<T>;
    if constexpr (std::three_way_comparable<T, std::partial_ordering>)
        s.cmp = &opaque_cmp<T>;
    if constexpr (requires(const T& v) { std::hash<T>{}(v); })
        s.hash = &opaque_hash<T>;
    s.debug = &opaque_debug<T>;
    return s;
}

// The JSON reader generated for declared records and enumerations.
json::Result read_reflected(const TypeOps& ops, const json::Value& value, void* out);

} // namespace engine::reflect::detail

namespace engine::reflect {

// The JSON fields of a record declared with DUSKMERE_REFLECT, for an untagged set that holds it as a
// form (json::UntaggedForm); empty for any other kind of type.
template <class T> json::RecordFields record_fields() {
    const TypeOps& ops = ops_of<T>();
    if (ops.kind != Kind::Struct)
        return {};
    const auto& shape = *static_cast<const StructShape*>(ops.shape);
    return {&shape.fields[0].json, shape.count, sizeof(FieldDesc)};
}

} // namespace engine::reflect

// ---- macros -----------------------------------------------------------------------------------

#define DUSKMERE_TYPE_PATH(Type, path)                                                                       \
    [[maybe_unused]] constexpr std::string_view duskmere_type_path(::engine::reflect::Tag<Type>) {           \
        return path;                                                                                         \
    }

#define DUSKMERE_REFLECT_NOT_CLONEABLE_NAME_(f) #f,
#define DUSKMERE_REFLECT_NOT_CLONEABLE_CHECK_(f) sizeof(decltype(Self_::f)) > 0 &&
#define DUSKMERE_REFLECT_NOT_CLONEABLE(Type, ...)                                                            \
    inline constexpr std::string_view DUSKMERE_PP_CAT(duskmere_not_cloneable_names_, Type)[] = {             \
        DUSKMERE_PP_FOR_EACH(DUSKMERE_REFLECT_NOT_CLONEABLE_NAME_, __VA_ARGS__)};                            \
    [[maybe_unused]] constexpr ::engine::reflect::detail::NotCloneable duskmere_not_cloneable(               \
        ::engine::reflect::Tag<Type>) {                                                                      \
        using Self_ = Type;                                                                                  \
        static_assert(DUSKMERE_PP_FOR_EACH(DUSKMERE_REFLECT_NOT_CLONEABLE_CHECK_, __VA_ARGS__) true,         \
                      "name members of the type");                                                           \
        return {DUSKMERE_PP_CAT(duskmere_not_cloneable_names_, Type),                                        \
                std::size(DUSKMERE_PP_CAT(duskmere_not_cloneable_names_, Type))};                            \
    }

#define DUSKMERE_REFLECT_OFFSETOF_PUSH_                                                                      \
    _Pragma("GCC diagnostic push") _Pragma("GCC diagnostic ignored \"-Winvalid-offsetof\"")
#define DUSKMERE_REFLECT_OFFSETOF_POP_ _Pragma("GCC diagnostic pop")

#define DUSKMERE_REFLECT_COMMON_(LINK, Type)                                                                 \
    [[maybe_unused]] LINK ::engine::json::Result read_json_derived(const ::engine::json::Value& value,       \
                                                                   Type& out) {                              \
        return ::engine::reflect::detail::read_reflected(::engine::reflect::ops_of<Type>(), value, &out);    \
    }                                                                                                        \
    [[maybe_unused]] LINK const ::engine::reflect::AutoRegistration DUSKMERE_PP_CAT(                         \
        duskmere_auto_registration_, Type){&::engine::reflect::ops_of<Type>};

// Fields of records: `name` or `(name, default)`.
#define DUSKMERE_REFLECT_FIELD_(f) DUSKMERE_PP_CAT(DUSKMERE_REFLECT_FIELD_P, DUSKMERE_PP_IS_PAREN(f))(f)
#define DUSKMERE_REFLECT_FIELD_P0(f)                                                                         \
    DUSKMERE_REFLECT_FIELD_DESC_(#f, f, ::engine::reflect::detail::field_presence<decltype(Self_::f)>())
#define DUSKMERE_REFLECT_FIELD_P1(f) DUSKMERE_REFLECT_FIELD_DEFAULTED_ f
#define DUSKMERE_REFLECT_FIELD_DEFAULTED_(f, ...)                                                            \
    DUSKMERE_REFLECT_FIELD_DESC_(#f, f, ::engine::json::Presence::Defaulted)
#define DUSKMERE_REFLECT_FIELD_DESC_(name, f, presence)                                                      \
    {{name, offsetof(Self_, f), &::engine::json::read_erased<decltype(Self_::f)>, presence},                 \
     &::engine::reflect::ops_of<decltype(Self_::f)>},
#define DUSKMERE_REFLECT_TFIELD_(f) DUSKMERE_REFLECT_FIELD_DESC_("", f, ::engine::json::Presence::Required)

#define DUSKMERE_REFLECT_RECORD_(LINK, Type, KIND, KOPS, FIELD, ...)                                         \
    [[maybe_unused]] LINK const ::engine::reflect::TypeOps& duskmere_reflect_ops(                            \
        ::engine::reflect::Tag<Type>) {                                                                      \
        using Self_ = Type;                                                                                  \
        DUSKMERE_REFLECT_OFFSETOF_PUSH_                                                                      \
        static constexpr ::engine::reflect::FieldDesc fields_[] = {                                          \
            __VA_OPT__(DUSKMERE_PP_FOR_EACH(FIELD, __VA_ARGS__)){}};                                         \
        DUSKMERE_REFLECT_OFFSETOF_POP_                                                                       \
        static constexpr ::engine::reflect::detail::NotCloneable not_cloneable_ =                            \
            ::engine::reflect::detail::not_cloneable_fields<Self_>();                                        \
        static constexpr ::engine::reflect::StructShape shape_{fields_, std::size(fields_) - 1,              \
                                                               not_cloneable_.names, not_cloneable_.count};  \
        static constexpr ::engine::reflect::TypeOps ops_ =                                                   \
            ::engine::reflect::detail::declared_ops<Self_, ::engine::reflect::Kind::KIND>(                   \
                &shape_, &::engine::reflect::KOPS);                                                          \
        return ops_;                                                                                         \
    }                                                                                                        \
    DUSKMERE_REFLECT_COMMON_(LINK, Type)

#define DUSKMERE_REFLECT(Type, ...)                                                                          \
    DUSKMERE_REFLECT_RECORD_(inline, Type, Struct, STRUCT_KIND, DUSKMERE_REFLECT_FIELD_, __VA_ARGS__)
#define DUSKMERE_REFLECT_TUPLE(Type, ...)                                                                    \
    DUSKMERE_REFLECT_RECORD_(inline, Type, TupleStruct, TUPLE_STRUCT_KIND, DUSKMERE_REFLECT_TFIELD_,         \
                             __VA_ARGS__)
#define DUSKMERE_REFLECT_DEFINE(Type, ...)                                                                   \
    DUSKMERE_REFLECT_RECORD_(, Type, Struct, STRUCT_KIND, DUSKMERE_REFLECT_FIELD_, __VA_ARGS__)
#define DUSKMERE_REFLECT_TUPLE_DEFINE(Type, ...)                                                             \
    DUSKMERE_REFLECT_RECORD_(, Type, TupleStruct, TUPLE_STRUCT_KIND, DUSKMERE_REFLECT_TFIELD_, __VA_ARGS__)

// Plain enumerations: `Name` or `(Name, "json")`.
#define DUSKMERE_REFLECT_EV_VALUE_(e) DUSKMERE_PP_CAT(DUSKMERE_REFLECT_EV_VALUE_P, DUSKMERE_PP_IS_PAREN(e))(e)
#define DUSKMERE_REFLECT_EV_VALUE_P0(e) static_cast<std::int64_t>(Self_::e),
#define DUSKMERE_REFLECT_EV_VALUE_P1(e) DUSKMERE_REFLECT_EV_VALUE_AS_ e
#define DUSKMERE_REFLECT_EV_VALUE_AS_(e, json) static_cast<std::int64_t>(Self_::e),
#define DUSKMERE_REFLECT_EV_DESC_(e) DUSKMERE_PP_CAT(DUSKMERE_REFLECT_EV_DESC_P, DUSKMERE_PP_IS_PAREN(e))(e)
#define DUSKMERE_REFLECT_EV_DESC_P0(e) {#e, "", ::engine::reflect::VariantKind::Unit, false, nullptr, 0},
#define DUSKMERE_REFLECT_EV_DESC_P1(e) DUSKMERE_REFLECT_EV_DESC_AS_ e
#define DUSKMERE_REFLECT_EV_DESC_AS_(e, json)                                                                \
    {#e, json, ::engine::reflect::VariantKind::Unit, false, nullptr, 0},

#define DUSKMERE_REFLECT_ENUM_(LINK, Type, ...)                                                              \
    [[maybe_unused]] LINK const ::engine::reflect::TypeOps& duskmere_reflect_ops(                            \
        ::engine::reflect::Tag<Type>) {                                                                      \
        using Self_ = Type;                                                                                  \
        static constexpr std::int64_t values_[] = {                                                          \
            DUSKMERE_PP_FOR_EACH(DUSKMERE_REFLECT_EV_VALUE_, __VA_ARGS__)};                                  \
        static constexpr ::engine::reflect::VariantDesc variants_[] = {                                      \
            DUSKMERE_PP_FOR_EACH(DUSKMERE_REFLECT_EV_DESC_, __VA_ARGS__)};                                   \
        static constexpr ::engine::reflect::EnumShape shape_ =                                               \
            ::engine::reflect::detail::unit_enum_shape<Self_>(variants_, values_, std::size(values_));       \
        static constexpr ::engine::reflect::TypeOps ops_ =                                                   \
            ::engine::reflect::detail::declared_ops<Self_, ::engine::reflect::Kind::Enum>(                   \
                &shape_, &::engine::reflect::ENUM_KIND);                                                     \
        return ops_;                                                                                         \
    }                                                                                                        \
    DUSKMERE_REFLECT_COMMON_(LINK, Type)

// Enumerations with data. Each variant element becomes a descriptor (KIND, Name, json, fields...).
#define DUSKMERE_PP_CALL(m, args) m args
#define DUSKMERE_RV_D_UNIT(Name) (KUNIT, Name, "")
#define DUSKMERE_RV_D_UNIT_AS(Name, Json) (KUNIT, Name, Json)
#define DUSKMERE_RV_D_NEWTYPE(Name) (KNEWTYPE, Name, "")
#define DUSKMERE_RV_D_NEWTYPE_AS(Name, Json) (KNEWTYPE, Name, Json)
#define DUSKMERE_RV_D_TUPLE(Name, ...) (KTUPLE, Name, "", __VA_ARGS__)
#define DUSKMERE_RV_D_TUPLE_AS(Name, Json, ...) (KTUPLE, Name, Json, __VA_ARGS__)
#define DUSKMERE_RV_D_STRUCT(Name, ...) (KSTRUCT, Name, "", __VA_ARGS__)
#define DUSKMERE_RV_D_STRUCT_AS(Name, Json, ...) (KSTRUCT, Name, Json, __VA_ARGS__)

#define DUSKMERE_RV_FIELDS_(I, u, elem) DUSKMERE_RV_FIELDS_2(I, u, DUSKMERE_PP_CAT(DUSKMERE_RV_D_, elem))
#define DUSKMERE_RV_FIELDS_2(I, u, desc)                                                                     \
    DUSKMERE_PP_CALL(DUSKMERE_RV_FIELDS_3, (I, u, DUSKMERE_PP_UNPAREN desc))
#define DUSKMERE_RV_FIELDS_3(I, u, K, Name, Json, ...)                                                       \
    DUSKMERE_PP_CAT(DUSKMERE_RV_FIELDS_, K)(I, u, __VA_ARGS__)
#define DUSKMERE_RV_FIELDS_KUNIT(I, u, ...)
#define DUSKMERE_RV_FIELDS_KNEWTYPE(I, u, ...)                                                               \
    using va_##u = std::variant_alternative_t<I, Var_>;                                                      \
    static constexpr ::engine::reflect::FieldDesc vf_##u[] = {                                               \
        {{"", 0, &::engine::json::read_erased<va_##u>, ::engine::json::Presence::Required},                  \
         &::engine::reflect::ops_of<va_##u>}};
#define DUSKMERE_RV_FIELDS_KTUPLE(I, u, ...)                                                                 \
    using va_##u = std::variant_alternative_t<I, Var_>;                                                      \
    static constexpr ::engine::reflect::FieldDesc vf_##u[] = {                                               \
        DUSKMERE_PP_FOR_EACH_CTX(DUSKMERE_RV_TFIELD_, va_##u, __VA_ARGS__)};
#define DUSKMERE_RV_FIELDS_KSTRUCT(I, u, ...)                                                                \
    using va_##u = std::variant_alternative_t<I, Var_>;                                                      \
    static constexpr ::engine::reflect::FieldDesc vf_##u[] = {                                               \
        DUSKMERE_PP_FOR_EACH_CTX(DUSKMERE_RV_SFIELD_, va_##u, __VA_ARGS__)};
#define DUSKMERE_RV_TFIELD_(A, f) DUSKMERE_RV_FIELD_DESC_(A, "", f)
#define DUSKMERE_RV_SFIELD_(A, f) DUSKMERE_RV_FIELD_DESC_(A, #f, f)
#define DUSKMERE_RV_FIELD_DESC_(A, name, f)                                                                  \
    {{name, offsetof(A, f), &::engine::json::read_erased<decltype(A::f)>,                                    \
      ::engine::reflect::detail::field_presence<decltype(A::f)>()},                                          \
     &::engine::reflect::ops_of<decltype(A::f)>},

#define DUSKMERE_RV_DESC_(I, u, elem) DUSKMERE_RV_DESC_2(I, u, DUSKMERE_PP_CAT(DUSKMERE_RV_D_, elem))
#define DUSKMERE_RV_DESC_2(I, u, desc) DUSKMERE_PP_CALL(DUSKMERE_RV_DESC_3, (I, u, DUSKMERE_PP_UNPAREN desc))
#define DUSKMERE_RV_DESC_3(I, u, K, Name, Json, ...) DUSKMERE_PP_CAT(DUSKMERE_RV_DESC_, K)(u, Name, Json)
#define DUSKMERE_RV_DESC_KUNIT(u, Name, Json)                                                                \
    {#Name, Json, ::engine::reflect::VariantKind::Unit, false, nullptr, 0},
#define DUSKMERE_RV_DESC_KNEWTYPE(u, Name, Json)                                                             \
    {#Name, Json, ::engine::reflect::VariantKind::Tuple, true, vf_##u, 1},
#define DUSKMERE_RV_DESC_KTUPLE(u, Name, Json)                                                               \
    {#Name, Json, ::engine::reflect::VariantKind::Tuple, false, vf_##u, std::size(vf_##u)},
#define DUSKMERE_RV_DESC_KSTRUCT(u, Name, Json)                                                              \
    {#Name, Json, ::engine::reflect::VariantKind::Struct, false, vf_##u, std::size(vf_##u)},

#define DUSKMERE_REFLECT_VARIANT_(LINK, Type, member, ...)                                                   \
    [[maybe_unused]] LINK const ::engine::reflect::TypeOps& duskmere_reflect_ops(                            \
        ::engine::reflect::Tag<Type>) {                                                                      \
        using Self_ = Type;                                                                                  \
        using Var_ = decltype(Self_::member);                                                                \
        DUSKMERE_REFLECT_OFFSETOF_PUSH_                                                                      \
        DUSKMERE_PP_FOR_EACH_I(DUSKMERE_RV_FIELDS_, __VA_ARGS__)                                             \
        static constexpr ::engine::reflect::VariantDesc variants_[] = {                                      \
            DUSKMERE_PP_FOR_EACH_I(DUSKMERE_RV_DESC_, __VA_ARGS__)};                                         \
        static_assert(std::variant_size_v<Var_> == std::size(variants_),                                     \
                      "list every alternative of the variant, in order");                                    \
        static constexpr ::engine::reflect::EnumShape shape_ =                                               \
            ::engine::reflect::detail::variant_enum_shape<Self_, Var_>(variants_, std::size(variants_),      \
                                                                       offsetof(Self_, member));             \
        DUSKMERE_REFLECT_OFFSETOF_POP_                                                                       \
        static constexpr ::engine::reflect::TypeOps ops_ =                                                   \
            ::engine::reflect::detail::declared_ops<Self_, ::engine::reflect::Kind::Enum>(                   \
                &shape_, &::engine::reflect::ENUM_KIND);                                                     \
        return ops_;                                                                                         \
    }                                                                                                        \
    DUSKMERE_REFLECT_COMMON_(LINK, Type)

#define DUSKMERE_REFLECT_ENUM(Type, ...) DUSKMERE_REFLECT_ENUM_(inline, Type, __VA_ARGS__)
#define DUSKMERE_REFLECT_ENUM_DEFINE(Type, ...) DUSKMERE_REFLECT_ENUM_(, Type, __VA_ARGS__)
#define DUSKMERE_REFLECT_VARIANT(Type, member, ...)                                                          \
    DUSKMERE_REFLECT_VARIANT_(inline, Type, member, __VA_ARGS__)
#define DUSKMERE_REFLECT_VARIANT_DEFINE(Type, member, ...)                                                   \
    DUSKMERE_REFLECT_VARIANT_(, Type, member, __VA_ARGS__)

// The header half of an out-of-line declaration (see the top of this file).
#define DUSKMERE_REFLECT_DECLARE(Type)                                                                       \
    const ::engine::reflect::TypeOps& duskmere_reflect_ops(::engine::reflect::Tag<Type>);                    \
    ::engine::json::Result read_json_derived(const ::engine::json::Value& value, Type& out);

// Records read from JSON but given no run-time description (asset types whose registry entry must
// stay empty). Written in a source file, in the type's namespace, with a declaration
//   engine::json::Result read_json(const engine::json::Value& value, Type& out);
// in the header; fields as for DUSKMERE_REFLECT, `(name, default)` included.
#define DUSKMERE_JSON_FIELD_(f) DUSKMERE_PP_CAT(DUSKMERE_JSON_FIELD_P, DUSKMERE_PP_IS_PAREN(f))(f)
#define DUSKMERE_JSON_FIELD_P0(f)                                                                            \
    {#f, offsetof(Self_, f), &::engine::json::read_erased<decltype(Self_::f)>,                                \
     ::engine::reflect::detail::field_presence<decltype(Self_::f)>()},
#define DUSKMERE_JSON_FIELD_P1(f) DUSKMERE_JSON_FIELD_DEFAULTED_ f
#define DUSKMERE_JSON_FIELD_DEFAULTED_(f, ...)                                                               \
    {#f, offsetof(Self_, f), &::engine::json::read_erased<decltype(Self_::f)>, ::engine::json::Presence::Defaulted},
#define DUSKMERE_JSON_RECORD_DEFINE(Type, ...) DUSKMERE_JSON_RECORD_DEFINE_AS(read_json, Type, __VA_ARGS__)
// The same reader under another name, for a type whose `read_json` checks more after it. Both also
// define `json_record_fields(engine::json::RecordTag<Type>{})`, the record's fields for an untagged
// set that holds it as a form (json::UntaggedForm).
#define DUSKMERE_JSON_RECORD_DEFINE_AS(Function, Type, ...)                                                  \
    [[maybe_unused]] ::engine::json::RecordFields json_record_fields(::engine::json::RecordTag<Type>) {      \
        using Self_ = Type;                                                                                  \
        DUSKMERE_REFLECT_OFFSETOF_PUSH_                                                                      \
        static constexpr ::engine::json::FieldSpec fields_[] = {                                             \
            DUSKMERE_PP_FOR_EACH(DUSKMERE_JSON_FIELD_, __VA_ARGS__)};                                        \
        DUSKMERE_REFLECT_OFFSETOF_POP_                                                                       \
        return {fields_, std::size(fields_), sizeof(::engine::json::FieldSpec)};                             \
    }                                                                                                        \
    ::engine::json::Result Function(const ::engine::json::Value& value, Type& out) {                         \
        const ::engine::json::RecordFields fields_ = json_record_fields(::engine::json::RecordTag<Type>{});  \
        return ::engine::json::read_record(value, "struct ", #Type, {}, fields_.fields, fields_.count,       \
                                           fields_.stride, &out);                                            \
    }

#define DUSKMERE_REFLECT_OPAQUE(Type)                                                                        \
    [[maybe_unused]] inline const ::engine::reflect::TypeOps& duskmere_reflect_ops(                          \
        ::engine::reflect::Tag<Type>) {                                                                      \
        static constexpr ::engine::reflect::OpaqueShape shape_ =                                             \
            ::engine::reflect::detail::opaque_shape<Type>();                                                 \
        static constexpr ::engine::reflect::TypeOps ops_ =                                                   \
            ::engine::reflect::detail::declared_ops<Type, ::engine::reflect::Kind::Opaque>(                  \
                &shape_, &::engine::reflect::OPAQUE_KIND);                                                   \
        return ops_;                                                                                         \
    }                                                                                                        \
    inline const ::engine::reflect::AutoRegistration DUSKMERE_PP_CAT(duskmere_auto_registration_, Type){     \
        &::engine::reflect::ops_of<Type>};
