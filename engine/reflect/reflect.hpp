#pragma once
// Reflection of values whose type is known only at run time: identity, views by kind, apply,
// from-reflect, clone, comparison, hashing and debug printing. Types become reflected through one
// declaration (declare.hpp); numbers, bool, std::string, std::optional, std::vector, std::array and
// std::pair are reflected by the engine.

#include <array>
#include <new>
#include <type_traits>
#include <utility>

#include "engine/reflect/type_info.hpp"

namespace engine::reflect {

template <class T> struct Tag {};

// The operation table of T, found through `duskmere_reflect_ops(Tag<T>)` in T's namespace (written
// by the reflection declaration) or in this namespace (engine types).
template <class T> const TypeOps& ops_of() {
    return duskmere_reflect_ops(Tag<T>{});
}
template <class T> TypeKey type_key() {
    return ops_of<T>().key();
}
// The type's description: built on first demand (on any thread), then the same object forever.
template <class T> const TypeInfo& type_info_of() {
    return ops_of<T>().info();
}
template <class T> const TypePath& type_path_of() {
    return ops_of<T>().path();
}

template <class T> Ref as_ref(const T& value) {
    return {&value, &ops_of<T>()};
}
template <class T> Mut as_mut(T& value) {
    return {&value, &ops_of<T>()};
}

// ---- identity ---------------------------------------------------------------------------------

inline Kind kind(Ref r) {
    return r.ops->kind;
}
inline bool is_dynamic(Ref r) {
    return r.ops->dynamic;
}
// The concrete type's key (a dynamic value reports its container's key, not the represented type's).
inline TypeKey concrete_type_key(Ref r) {
    return r.ops->key();
}
// For a dynamic value, the represented type's path when it has one.
std::string_view type_path(Ref r);
std::string_view short_type_path(Ref r);
std::optional<std::string_view> type_ident(Ref r);
std::optional<std::string_view> crate_name(Ref r);
std::optional<std::string_view> module_path(Ref r);
// The described type for typed values; the represented description, if any, for dynamic ones.
const TypeInfo* represented_type_info(Ref r);

// The value as T when it is exactly a T (never for dynamic values).
template <class T> const T* downcast(Ref r) {
    return r.ops == &ops_of<T>() ? static_cast<const T*>(r.ptr) : nullptr;
}
template <class T> T* downcast(Mut r) {
    return r.ops == &ops_of<T>() ? static_cast<T*>(r.ptr) : nullptr;
}

// ---- operations -------------------------------------------------------------------------------

// Writes `other` into `target` in place; the first error ends it (see the kinds' rules).
ApplyResult try_apply(Mut target, Ref other);
// As try_apply; a failure is a caller's fault and stops the program (engine::log::fatal) with the
// error's debug text.
void apply(Mut target, Ref other);

// A type-erased copy of the value that carries the same data and a link to the type's description.
Box to_dynamic(Ref value);
// A deep copy of the same concrete type.
std::expected<Box, CloneError> reflect_clone(Ref value);
std::optional<std::uint64_t> reflect_hash(Ref value);
std::optional<bool> partial_eq(Ref a, Ref b);
std::optional<std::partial_ordering> partial_cmp(Ref a, Ref b);

// The reflected debug print: records begin with their full type path.
bool debug(Ref value, Formatter& f);
std::string debug_string(Ref value, bool alternate = false);
// The plain debug text: records named by their bare name.
std::string debug_text(Ref value, bool alternate = false);
template <class T> std::string debug_text(const T& value, bool alternate = false) {
    return debug_text(as_ref(value), alternate);
}

// Builds a value of the type of `ops` from any reflected value of a fitting shape; an empty box when
// it does not fit.
Box from_reflect_boxed(const TypeOps& ops, Ref source);
template <class T> std::optional<T> from_reflect(Ref source) {
    T out{};
    const TypeOps& ops = ops_of<T>();
    if (!ops.k->from_reflect || !ops.k->from_reflect(ops, source, &out))
        return std::nullopt;
    return out;
}

// Typed assignment: replaces `target` by the boxed value when it is exactly of the target's type;
// otherwise hands the box back untouched.
std::expected<void, Box> assign(Mut target, Box value);

template <class T> std::expected<T, CloneError> clone_and_take(const T& value) {
    auto boxed = reflect_clone(as_ref(value));
    if (!boxed)
        return std::unexpected(std::move(boxed.error()));
    if (boxed->ops() != &ops_of<T>()) {
        CloneError e{
            CloneError::Code::FailedDowncast,    {}, {}, {}, std::string(type_path_of<T>().type_path),
            std::string(type_path(boxed->ref()))};
        return std::unexpected(std::move(e));
    }
    return boxed->template take<T>();
}

// ---- views ------------------------------------------------------------------------------------

// Fields of a struct or tuple struct, the current variant of an enum, the items of a list or array.
inline std::size_t field_count(Ref r) {
    return r.ops->k->field_count ? r.ops->k->field_count(r) : 0;
}
inline Ref field_at(Ref r, std::size_t i) {
    return r.ops->k->field_at ? r.ops->k->field_at(r, i) : Ref{};
}
inline Mut field_at_mut(Mut r, std::size_t i) {
    return r.ops->k->field_at_mut ? r.ops->k->field_at_mut(r, i) : Mut{};
}
inline std::optional<std::string_view> name_at(Ref r, std::size_t i) {
    return r.ops->k->name_at ? r.ops->k->name_at(r, i) : std::nullopt;
}
inline std::optional<std::size_t> index_of(Ref r, std::string_view name) {
    return r.ops->k->index_of ? r.ops->k->index_of(r, name) : std::nullopt;
}
inline Ref field(Ref r, std::string_view name) {
    auto i = index_of(r, name);
    return i ? field_at(r, *i) : Ref{};
}
inline Mut field_mut(Mut r, std::string_view name) {
    auto i = index_of(r, name);
    return i ? field_at_mut(r, *i) : Mut{};
}

// Enums (meaningful only when kind(r) == Kind::Enum).
inline std::string_view variant_name(Ref r) {
    return r.ops->k->variant_name(r);
}
inline std::size_t variant_index(Ref r) {
    return r.ops->k->variant_index(r);
}
inline VariantKind variant_kind(Ref r) {
    return r.ops->k->variant_kind(r);
}
inline bool is_variant(Ref r, VariantKind k) {
    return variant_kind(r) == k;
}
// The enum's type path, "::" and the variant name.
std::string variant_path(Ref r);

// A dynamic struct copy of a struct value, a dynamic enum copy of an enum value.
class DynamicStruct;
class DynamicEnum;
DynamicStruct to_dynamic_struct(Ref r);
DynamicEnum to_dynamic_enum(Ref r);

// ---- boxes ------------------------------------------------------------------------------------

template <class T> T* Box::downcast() const {
    return ops_ == &ops_of<T>() ? static_cast<T*>(ptr_) : nullptr;
}
template <class T> T Box::take() {
    T out = std::move(*static_cast<T*>(ptr_));
    reset();
    return out;
}
template <class T> Box make_box(T value) {
    const TypeOps& ops = ops_of<T>();
    void* p = Box::allocate(ops);
    new (p) T(std::move(value));
    return Box(p, &ops);
}

// ---- the engine's own reflected types ------------------------------------------------------------

extern const KindOps STRUCT_KIND;
extern const KindOps TUPLE_STRUCT_KIND;
extern const KindOps TUPLE_KIND;
extern const KindOps ENUM_KIND;
extern const KindOps LIST_KIND;
extern const KindOps ARRAY_KIND;
extern const KindOps OPAQUE_KIND;

const TypeOps& duskmere_reflect_ops(Tag<bool>);
const TypeOps& duskmere_reflect_ops(Tag<std::int8_t>);
const TypeOps& duskmere_reflect_ops(Tag<std::uint8_t>);
const TypeOps& duskmere_reflect_ops(Tag<std::int16_t>);
const TypeOps& duskmere_reflect_ops(Tag<std::uint16_t>);
const TypeOps& duskmere_reflect_ops(Tag<std::int32_t>);
const TypeOps& duskmere_reflect_ops(Tag<std::uint32_t>);
const TypeOps& duskmere_reflect_ops(Tag<std::int64_t>);
const TypeOps& duskmere_reflect_ops(Tag<std::uint64_t>);
const TypeOps& duskmere_reflect_ops(Tag<float>);
const TypeOps& duskmere_reflect_ops(Tag<double>);
const TypeOps& duskmere_reflect_ops(Tag<std::string>);

namespace detail {

template <class T> void construct(void* p) {
    new (p) T();
}
template <class T> void copy(void* d, const void* s) {
    new (d) T(*static_cast<const T*>(s));
}
template <class T> void copy_assign(void* d, const void* s) {
    *static_cast<T*>(d) = *static_cast<const T*>(s);
}
template <class T> void move_assign(void* d, void* s) {
    *static_cast<T*>(d) = std::move(*static_cast<T*>(s));
}
template <class T> void destroy(void* p) {
    static_cast<T*>(p)->~T();
}

// The description cell of T: one magic static per type, filled by the first caller. Descriptions live
// until the process ends, so the cell holds a pointer and no destructor is made per type.
template <class T> const TypeInfo& info_of() {
    static const TypeInfo* const info = new_type_info(ops_of<T>());
    return *info;
}

template <class T, Kind K> constexpr TypeOps make_ops(PathFn path, const void* shape, const KindOps* k) {
    constexpr Kind kind = K;
    TypeOps ops{};
    ops.kind = kind;
    ops.dynamic = false;
    ops.path = path;
    ops.info = &info_of<T>;
    ops.size = sizeof(T);
    ops.align = alignof(T);
    if constexpr (std::is_default_constructible_v<T>)
        ops.construct = &construct<T>;
    // Copies serve opaque values only (and records that cannot be built field by field): records,
    // enums and containers are copied through their fields, which keeps the code made per type small.
    if constexpr (std::is_copy_constructible_v<T> &&
                  (kind == Kind::Opaque || !std::is_default_constructible_v<T>))
        ops.copy = &copy<T>;
    if constexpr (std::is_copy_assignable_v<T> && kind == Kind::Opaque)
        ops.copy_assign = &copy_assign<T>;
    if constexpr (std::is_move_assignable_v<T>)
        ops.move_assign = &move_assign<T>;
    ops.destroy = &destroy<T>;
    ops.shape = shape;
    ops.k = k;
    return ops;
}

// Generic type paths, composed once per process on first use.
struct ComposedPath {
    ComposedPath(std::string_view module, std::string_view ident, std::initializer_list<const TypeOps*> args,
                 std::string_view extra = {});
    ComposedPath(const ComposedPath&) = delete;
    ComposedPath& operator=(const ComposedPath&) = delete;
    std::string type_path, short_path, ident, module;
    TypePath view;
};

template <class T> const TypePath& optional_path() {
    static const ComposedPath& p = *new ComposedPath("std", "optional", {&ops_of<T>()});
    return p.view;
}
template <class T> const TypePath& vector_path() {
    static const ComposedPath& p = *new ComposedPath("std", "vector", {&ops_of<T>()});
    return p.view;
}
template <class T, std::size_t N> const TypePath& array_path() {
    static const ComposedPath& p = *new ComposedPath("std", "array", {&ops_of<T>()}, std::to_string(N));
    return p.view;
}
template <class A, class B> const TypePath& pair_path() {
    static const ComposedPath& p = *new ComposedPath("std", "pair", {&ops_of<A>(), &ops_of<B>()});
    return p.view;
}

template <class T> json::Presence presence_of() {
    return json::Presence::Required;
}

template <class V> std::size_t optional_index(const void* v) {
    return static_cast<const V*>(v)->has_value() ? 1 : 0;
}
template <class V> void* optional_payload(void* v) {
    auto* o = static_cast<V*>(v);
    return o->has_value() ? static_cast<void*>(&**o) : nullptr;
}
template <class V> void* optional_emplace(void* v, std::size_t index) {
    auto* o = static_cast<V*>(v);
    if (index == 0) {
        o->reset();
        return nullptr;
    }
    o->emplace();
    return &**o;
}

template <class V> std::size_t vector_len(const void* v) {
    return static_cast<const V*>(v)->size();
}
template <class V> void* vector_at(void* v, std::size_t i) {
    return &(*static_cast<V*>(v))[i];
}
template <class V> void* vector_push(void* v) {
    return &static_cast<V*>(v)->emplace_back();
}
template <class V> void vector_pop(void* v) {
    static_cast<V*>(v)->pop_back();
}

} // namespace detail

template <class T> const TypeOps& duskmere_reflect_ops(Tag<std::optional<T>>) {
    using V = std::optional<T>;
    static constexpr FieldDesc some_fields[] = {
        {{"", 0, &json::read_erased<T>, json::Presence::Required}, &ops_of<T>}};
    static constexpr VariantDesc variants[] = {{"None", "", VariantKind::Unit, false, nullptr, 0},
                                               {"Some", "", VariantKind::Tuple, true, some_fields, 1}};
    static constexpr EnumShape shape{variants,
                                     2,
                                     nullptr,
                                     0,
                                     false,
                                     0,
                                     &detail::optional_index<V>,
                                     &detail::optional_payload<V>,
                                     &detail::optional_emplace<V>,
                                     nullptr};
    static constexpr TypeOps ops =
        detail::make_ops<V, Kind::Enum>(&detail::optional_path<T>, &shape, &ENUM_KIND);
    return ops;
}

template <class T> const TypeOps& duskmere_reflect_ops(Tag<std::vector<T>>) {
    using V = std::vector<T>;
    static constexpr ListShape shape{&ops_of<T>, &detail::vector_len<V>, &detail::vector_at<V>,
                                     &detail::vector_push<V>, &detail::vector_pop<V>};
    static constexpr TypeOps ops =
        detail::make_ops<V, Kind::List>(&detail::vector_path<T>, &shape, &LIST_KIND);
    return ops;
}

template <class T, std::size_t N> const TypeOps& duskmere_reflect_ops(Tag<std::array<T, N>>) {
    using V = std::array<T, N>;
    static constexpr ArrayShape shape{&ops_of<T>, N, sizeof(T)};
    static constexpr TypeOps ops =
        detail::make_ops<V, Kind::Array>(&detail::array_path<T, N>, &shape, &ARRAY_KIND);
    return ops;
}

template <class A, class B> const TypeOps& duskmere_reflect_ops(Tag<std::pair<A, B>>) {
    using V = std::pair<A, B>;
    // std::pair keeps `first` at the start and `second` right after it, padded to its alignment.
    static constexpr std::size_t second = (sizeof(A) + alignof(B) - 1) / alignof(B) * alignof(B);
    static constexpr FieldDesc fields[] = {
        {{"", 0, &json::read_erased<A>, json::Presence::Required}, &ops_of<A>},
        {{"", second, &json::read_erased<B>, json::Presence::Required}, &ops_of<B>}};
    static constexpr StructShape shape{fields, 2};
    static constexpr TypeOps ops =
        detail::make_ops<V, Kind::Tuple>(&detail::pair_path<A, B>, &shape, &TUPLE_KIND);
    return ops;
}

} // namespace engine::reflect
