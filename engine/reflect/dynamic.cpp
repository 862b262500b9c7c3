/*
 * Implements containers whose contents are boxed values assembled at run time, and connects them
 * to the reflection layer through tables of function pointers. The tag overloads at the end hand
 * out one TypeOps record per container, and that record points to a KindOps table whose entries
 * cast an untyped Ref or Mut back to the container. Copying builds a new container field by field
 * with to_dynamic, while applying patches matching contents in place and adds or replaces the
 * rest. A container can also carry the TypeInfo of the type it stands in for, and copies take that
 * along.
 */
#include "engine/reflect/dynamic.hpp"

#include "engine/reflect/kinds_detail.hpp"

namespace engine::reflect {

namespace detail {
// Not declared noreturn here, so callers must still return by themselves after reporting.
void report_fatal(std::string_view message);
}

using namespace kinds;

// ---- the containers -------------------------------------------------------------------------------

void DynamicStruct::set_represented_type(const TypeInfo* info) {
    // Null is accepted and clears the link. A TypeInfo of another kind is reported, and
    // represented_ keeps its earlier value.
    if (info && info->kind != Kind::Struct) {
        detail::report_fatal("expected TypeInfo::Struct but received: " + describe(*info));
        return;
    }
    represented_ = info;
}

// Names stay unique: a known name gets its value replaced at the same position, so indices already
// looked up remain right. Inserting a, b and then a again leaves two fields, with the new a still
// at index 0.
void DynamicStruct::insert_boxed(std::string_view name, Box value) {
    for (auto& f : fields_) {
        if (f.first == name) {
            f.second = std::move(value);
            return;
        }
    }
    fields_.emplace_back(std::string(name), std::move(value));
}

// Linear scan in insertion order. The optional keeps a missing name distinct from a match at index
// 0.
std::optional<std::size_t> DynamicStruct::index_of(std::string_view name) const {
    for (std::size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i].first == name)
            return i;
    return std::nullopt;
}

// Borrows the stored value instead of copying it; an unknown name gives an empty Ref, which
// callers test for.
Ref DynamicStruct::field(std::string_view name) const {
    auto i = index_of(name);
    return i ? fields_[*i].second.ref() : Ref{};
}

// The empty Mut for an unknown name is what lets ds_try_apply choose between patching a field and
// inserting one.
Mut DynamicStruct::field_mut(std::string_view name) {
    auto i = index_of(name);
    return i ? fields_[*i].second.mut() : Mut{};
}

DynamicEnum::DynamicEnum(std::string_view variant, std::size_t index) : name_(variant), index_(index) {}
// The payload constructors set kind_ together with the member that holds the data, because the de_
// functions below choose between tuple and struct data by the kind alone.
DynamicEnum::DynamicEnum(std::string_view variant, std::size_t index, DynamicTuple data)
    : name_(variant), index_(index), kind_(VariantKind::Tuple), tuple_(std::move(data)) {}
DynamicEnum::DynamicEnum(std::string_view variant, std::size_t index, DynamicStruct data)
    : name_(variant), index_(index), kind_(VariantKind::Struct), struct_(std::move(data)) {}

// Follows the same rule as the struct setter: null clears, a wrong kind is reported and leaves
// represented_ as it was.
void DynamicEnum::set_represented_type(const TypeInfo* info) {
    if (info && info->kind != Kind::Enum) {
        detail::report_fatal("expected TypeInfo::Enum but received: " + describe(*info));
        return;
    }
    represented_ = info;
}

namespace {

// Unchecked cast from the untyped pointer. It is valid only because each function is reached
// through a table belonging to its container type. The tuple struct and array tables reuse the
// DynamicTuple and DynamicList functions, so those parts must sit at the very address of the
// object.
template <class T> const T& as(Ref r) {
    return *static_cast<const T*>(r.ptr);
}
template <class T> T& as(Mut r) {
    return *static_cast<T*>(r.ptr);
}

template <class T> const TypeInfo* represented(Ref r) {
    return as<T>(r).represented_type();
}

// Reports the path of the represented type when one is set, so the container shows up under that
// name; otherwise falls back to the container's own path from its TypeOps.
template <class T> std::string_view dyn_type_path(Ref r) {
    if (const TypeInfo* info = as<T>(r).represented_type())
        return info->type_path();
    return r.ops->path().type_path;
}

// Cloning is the same operation as converting to a dynamic value, and this function adds no error
// case of its own.
template <class T> std::expected<Box, CloneError> dyn_clone(Ref r) {
    return to_dynamic(r);
}

// ---- DynamicStruct ----

std::size_t ds_count(Ref r) {
    return as<DynamicStruct>(r).field_len();
}
// An index past the end gives an empty Ref rather than reaching field_at, which lets callers probe
// until they run out of fields.
Ref ds_field_at(Ref r, std::size_t i) {
    const auto& d = as<DynamicStruct>(r);
    return i < d.field_len() ? d.field_at(i) : Ref{};
}
Mut ds_field_at_mut(Mut r, std::size_t i) {
    auto& d = as<DynamicStruct>(r);
    return i < d.field_len() ? d.field_at_mut(i) : Mut{};
}
std::optional<std::string_view> ds_name_at(Ref r, std::size_t i) {
    const auto& d = as<DynamicStruct>(r);
    if (i >= d.field_len())
        return std::nullopt;
    return std::string_view(d.name_at(i));
}
std::optional<std::size_t> ds_index_of(Ref r, std::string_view name) {
    return as<DynamicStruct>(r).index_of(name);
}

// Reads the source only through the generic accessors, so it needs a struct-like Ref and not a
// DynamicStruct in particular. Each field is converted on its own, so the copy holds its own
// boxes. Also used for the data of struct variants in de_to_dynamic.
DynamicStruct copy_struct(Ref r) {
    DynamicStruct out;
    out.set_represented_type(represented_type_info(r));
    std::size_t n = field_count(r);
    for (std::size_t i = 0; i < n; ++i)
        out.insert_boxed(name_at(r, i).value_or(""), to_dynamic(field_at(r, i)));
    return out;
}
Box ds_to_dynamic(Ref r) {
    return make_box(copy_struct(r));
}

// Merges by name, not by position. Applying {b: 7, c: 3} to {a: 1, b: 2} gives {a: 1, b: 7, c: 3}:
// b is patched, c is appended, and a stays because the source does not mention it. If a nested
// apply fails, the fields handled before it keep their new values.
ApplyResult ds_try_apply(Mut t, Ref o) {
    if (o.ops->kind != Kind::Struct)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, Kind::Struct));
    auto& d = as<DynamicStruct>(t);
    // No count is taken up front; the loop ends at the first index for which the source has no
    // name or no value.
    for (std::size_t i = 0;; ++i) {
        auto name = name_at(o, i);
        if (!name)
            break;
        Ref value = field_at(o, i);
        if (!value)
            break;
        if (Mut mine = d.field_mut(*name)) {
            if (auto r = try_apply(mine, value); !r)
                return r;
        } else {
            // Stores a converted copy, so the target does not hold on to the source's field.
            d.insert_boxed(*name, to_dynamic(value));
        }
    }
    return {};
}

// ---- DynamicTuple / DynamicTupleStruct ----

std::size_t dt_count(Ref r) {
    return as<DynamicTuple>(r).field_len();
}
Ref dt_field_at(Ref r, std::size_t i) {
    const auto& d = as<DynamicTuple>(r);
    return i < d.field_len() ? d.field_at(i) : Ref{};
}
Mut dt_field_at_mut(Mut r, std::size_t i) {
    auto& d = as<DynamicTuple>(r);
    return i < d.field_len() ? d.field_at_mut(i) : Mut{};
}
// Fills the name slot for kinds whose contents have positions but no names; no_index does the same
// for lookup by name.
std::optional<std::string_view> no_name(Ref, std::size_t) {
    return std::nullopt;
}
std::optional<std::size_t> no_index(Ref, std::string_view) {
    return std::nullopt;
}

// T decides which container the copy becomes, and through it the kind the copy reports. That is
// why the tuple and tuple struct tables use separate instantiations although they share the other
// accessors.
template <class T> Box dt_to_dynamic(Ref r) {
    T out;
    out.set_represented_type(represented_type_info(r));
    std::size_t n = field_count(r);
    for (std::size_t i = 0; i < n; ++i)
        out.insert_boxed(to_dynamic(field_at(r, i)));
    return make_box(std::move(out));
}

// Serves tuples and tuple structs, so the expected kind comes from the target's ops and the two do
// not mix. Merging is by position: a source of 2 applied to a target of 3 patches indices 0 and 1
// and leaves index 2, while a source of 3 applied to a target of 2 patches two and appends the
// third.
ApplyResult dt_try_apply(Mut t, Ref o) {
    if (o.ops->kind != t.ops->kind)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, t.ops->kind));
    auto& d = as<DynamicTuple>(t);
    std::size_t n = field_count(o);
    for (std::size_t i = 0; i < n; ++i) {
        // The length is read again on each pass because the insert below grows it. Appending
        // happens when i equals the length, so the new value lands at index i.
        if (i < d.field_len()) {
            if (auto r = try_apply(d.field_at_mut(i), field_at(o, i)); !r)
                return r;
        } else {
            d.insert_boxed(to_dynamic(field_at(o, i)));
        }
    }
    return {};
}

// ---- DynamicEnum ----

std::string_view de_name(Ref r) {
    return as<DynamicEnum>(r).variant_name();
}
std::size_t de_index(Ref r) {
    return as<DynamicEnum>(r).variant_index();
}
VariantKind de_kind(Ref r) {
    return as<DynamicEnum>(r).variant_kind();
}
// Unit variants count as zero fields, and the bounds checks in the two field accessors below
// depend on that.
std::size_t de_count(Ref r) {
    const auto& d = as<DynamicEnum>(r);
    switch (d.variant_kind()) {
    case VariantKind::Unit:
        return 0;
    case VariantKind::Tuple:
        return d.tuple().field_len();
    case VariantKind::Struct:
        return d.fields().field_len();
    }
    // Reached only if the kind holds a value outside the three enumerators.
    return 0;
}
Ref de_field_at(Ref r, std::size_t i) {
    const auto& d = as<DynamicEnum>(r);
    // This check also turns away unit variants, whose count is 0, so the choice below is only
    // between tuple and struct data.
    if (i >= de_count(r))
        return {};
    return d.variant_kind() == VariantKind::Tuple ? d.tuple().field_at(i) : d.fields().field_at(i);
}
Mut de_field_at_mut(Mut r, std::size_t i) {
    auto& d = as<DynamicEnum>(r);
    if (i >= de_count(r))
        return {};
    return d.variant_kind() == VariantKind::Tuple ? d.tuple().field_at_mut(i) : d.fields().field_at_mut(i);
}
std::optional<std::string_view> de_name_at(Ref r, std::size_t i) {
    const auto& d = as<DynamicEnum>(r);
    // Only struct variants have field names; tuple variants answer nullopt even for an index that
    // is in range.
    if (d.variant_kind() != VariantKind::Struct || i >= d.fields().field_len())
        return std::nullopt;
    return std::string_view(d.fields().name_at(i));
}
std::optional<std::size_t> de_index_of(Ref r, std::string_view name) {
    const auto& d = as<DynamicEnum>(r);
    if (d.variant_kind() != VariantKind::Struct)
        return std::nullopt;
    return d.fields().index_of(name);
}

// Rebuilds the variant with the same name, index and kind, converting its data field by field.
Box de_to_dynamic(Ref r) {
    const auto& d = as<DynamicEnum>(r);
    DynamicEnum out;
    switch (d.variant_kind()) {
    case VariantKind::Unit:
        out = DynamicEnum(d.variant_name(), d.variant_index());
        break;
    case VariantKind::Tuple: {
        DynamicTuple t;
        for (std::size_t i = 0; i < d.tuple().field_len(); ++i)
            t.insert_boxed(to_dynamic(d.tuple().field_at(i)));
        out = DynamicEnum(d.variant_name(), d.variant_index(), std::move(t));
        break;
    }
    case VariantKind::Struct:
        // Wrapping the inner struct in a Ref lets copy_struct handle it like a free-standing one.
        out = DynamicEnum(d.variant_name(), d.variant_index(), copy_struct(as_ref(d.fields())));
        break;
    }
    // Must follow the switch, since the assignments there replace the whole of out, including its
    // represented type.
    out.set_represented_type(d.represented_type());
    return make_box(std::move(out));
}

// With equal variant name and kind the work goes to enum_apply_same_variant; the index is not
// compared. Otherwise the whole value is replaced: applying a unit variant B to a tuple variant A
// discards A's data and leaves B.
ApplyResult de_try_apply(Mut t, Ref o) {
    if (o.ops->kind != Kind::Enum)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, Kind::Enum));
    auto& d = as<DynamicEnum>(t);
    if (d.variant_name() == variant_name(o) && d.variant_kind() == variant_kind(o))
        return enum_apply_same_variant(t, o);
    // Saved before the assignment overwrites it, so the target goes on standing for its own type
    // and not for the source's.
    const TypeInfo* keep = d.represented_type();
    d = to_dynamic_enum(o);
    d.set_represented_type(keep);
    return {};
}

// ---- DynamicList / DynamicArray ----

std::size_t dl_count(Ref r) {
    return as<DynamicList>(r).len();
}
Ref dl_at(Ref r, std::size_t i) {
    const auto& d = as<DynamicList>(r);
    return i < d.len() ? d.at(i) : Ref{};
}
Mut dl_at_mut(Mut r, std::size_t i) {
    auto& d = as<DynamicList>(r);
    return i < d.len() ? d.at_mut(i) : Mut{};
}
// Stores a converted copy of the item. Only the list table lists this function; the array table
// has null in that slot, as arrays do not grow through reflection.
bool dl_push(Mut r, Ref item) {
    as<DynamicList>(r).push_boxed(to_dynamic(item));
    return true;
}
// As with tuples, T makes the copy a list or an array.
template <class T> Box dl_to_dynamic(Ref r) {
    T out;
    out.set_represented_type(represented_type_info(r));
    for (std::size_t i = 0; i < field_count(r); ++i)
        out.push_boxed(to_dynamic(field_at(r, i)));
    return make_box(std::move(out));
}
// Shared by lists and arrays, which must match the target's kind exactly. Elements merge by index:
// applying [9] to the list [1, 2] gives [9, 2], and applying [9, 8, 7] gives [9, 8, 7] with the
// last one appended.
ApplyResult dl_try_apply(Mut t, Ref o) {
    Kind want = t.ops->kind;
    if (o.ops->kind != want)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, want));
    auto& d = as<DynamicList>(t);
    std::size_t n = field_count(o);
    // Arrays keep their length, so a size mismatch is refused before any element changes. Past
    // this point an array has n equal to its length and never reaches the push below.
    if (want == Kind::Array && n != d.len())
        return std::unexpected(ApplyError::different_size(n, d.len()));
    for (std::size_t i = 0; i < n; ++i) {
        if (i < d.len()) {
            if (auto r = try_apply(d.at_mut(i), field_at(o, i)); !r)
                return r;
        } else {
            d.push_boxed(to_dynamic(field_at(o, i)));
        }
    }
    return {};
}

// ---- tables ----

#define DUSKMERE_DYN_PATH(T)                                                                                 \
    const TypePath& path_##T() {                                                                             \
        static constexpr TypePath p{"engine::reflect::" #T, #T, #T, "engine::reflect"};                      \
        return p;                                                                                            \
    }
// Each use defines a function with a static TypePath built from the type's spelled name.
// dyn_type_path falls back to it when no represented type is set.
DUSKMERE_DYN_PATH(DynamicStruct)
DUSKMERE_DYN_PATH(DynamicTuple)
DUSKMERE_DYN_PATH(DynamicTupleStruct)
DUSKMERE_DYN_PATH(DynamicEnum)
DUSKMERE_DYN_PATH(DynamicList)
DUSKMERE_DYN_PATH(DynamicArray)
#undef DUSKMERE_DYN_PATH

template <class T> constexpr TypeOps dyn_ops(Kind kind, PathFn path, const KindOps* k) {
    // info and shape stay null because the container has no fixed type description; a description,
    // if any, belongs to the single object and is read through the table's represented entry.
    // Size, alignment and the lifetime functions come from T, so T must be the real container type
    // even where the table borrows another container's functions.
    TypeOps ops{};
    ops.kind = kind;
    ops.dynamic = true;
    ops.path = path;
    ops.info = nullptr;
    ops.size = sizeof(T);
    ops.align = alignof(T);
    ops.construct = &detail::construct<T>;
    ops.move_assign = &detail::move_assign<T>;
    ops.destroy = &detail::destroy<T>;
    ops.shape = nullptr;
    ops.k = k;
    return ops;
}

// The initialisers are positional and must follow the member order of KindOps. Null entries mark
// operations the kind lacks: here the three variant queries and push at the end.
const KindOps DYN_STRUCT{&represented<DynamicStruct>,
                         &dyn_type_path<DynamicStruct>,
                         &ds_try_apply,
                         &ds_to_dynamic,
                         &dyn_clone<DynamicStruct>,
                         &no_hash,
                         &struct_eq,
                         &struct_cmp,
                         &struct_debug,
                         nullptr,
                         &ds_count,
                         &ds_field_at,
                         &ds_field_at_mut,
                         &ds_name_at,
                         &ds_index_of,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};
// Uses the positional comparisons, since tuple fields have no names to match on.
const KindOps DYN_TUPLE{&represented<DynamicTuple>,
                        &dyn_type_path<DynamicTuple>,
                        &dt_try_apply,
                        &dt_to_dynamic<DynamicTuple>,
                        &dyn_clone<DynamicTuple>,
                        &no_hash,
                        &positional_eq,
                        &positional_cmp,
                        &tuple_debug,
                        nullptr,
                        &dt_count,
                        &dt_field_at,
                        &dt_field_at_mut,
                        &no_name,
                        &no_index,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};
// Differs from the tuple table only in the conversion, which must yield a DynamicTupleStruct, and
// in the debug printer.
const KindOps DYN_TUPLE_STRUCT{&represented<DynamicTuple>,
                               &dyn_type_path<DynamicTuple>,
                               &dt_try_apply,
                               &dt_to_dynamic<DynamicTupleStruct>,
                               &dyn_clone<DynamicTuple>,
                               &no_hash,
                               &positional_eq,
                               &positional_cmp,
                               &tuple_struct_debug,
                               nullptr,
                               &dt_count,
                               &dt_field_at,
                               &dt_field_at_mut,
                               &no_name,
                               &no_index,
                               nullptr,
                               nullptr,
                               nullptr,
                               nullptr};
// The one table that fills the variant name, index and kind slots. Unlike the struct and tuple
// tables it also has a real hash entry.
const KindOps DYN_ENUM{&represented<DynamicEnum>,
                       &dyn_type_path<DynamicEnum>,
                       &de_try_apply,
                       &de_to_dynamic,
                       &dyn_clone<DynamicEnum>,
                       &enum_hash,
                       &enum_eq,
                       &enum_cmp,
                       &enum_debug,
                       nullptr,
                       &de_count,
                       &de_field_at,
                       &de_field_at_mut,
                       &de_name_at,
                       &de_index_of,
                       &de_name,
                       &de_index,
                       &de_kind,
                       nullptr};
const KindOps DYN_LIST{&represented<DynamicList>,
                       &dyn_type_path<DynamicList>,
                       &dl_try_apply,
                       &dl_to_dynamic<DynamicList>,
                       &dyn_clone<DynamicList>,
                       &list_hash,
                       &list_eq,
                       &list_cmp,
                       &list_debug,
                       nullptr,
                       &dl_count,
                       &dl_at,
                       &dl_at_mut,
                       &no_name,
                       &no_index,
                       nullptr,
                       nullptr,
                       nullptr,
                       &dl_push};
// Matches the list table except that conversion yields a DynamicArray and the push slot is null.
const KindOps DYN_ARRAY{&represented<DynamicList>,
                        &dyn_type_path<DynamicList>,
                        &dl_try_apply,
                        &dl_to_dynamic<DynamicArray>,
                        &dyn_clone<DynamicList>,
                        &list_hash,
                        &list_eq,
                        &list_cmp,
                        &list_debug,
                        nullptr,
                        &dl_count,
                        &dl_at,
                        &dl_at_mut,
                        &no_name,
                        &no_index,
                        nullptr,
                        nullptr,
                        nullptr,
                        nullptr};

// Kind, path function and table have to agree with the template argument: the apply functions
// compare the kind, and the table's functions cast to the container without checking.
constexpr TypeOps DYN_STRUCT_OPS = dyn_ops<DynamicStruct>(Kind::Struct, &path_DynamicStruct, &DYN_STRUCT);
constexpr TypeOps DYN_TUPLE_OPS = dyn_ops<DynamicTuple>(Kind::Tuple, &path_DynamicTuple, &DYN_TUPLE);
constexpr TypeOps DYN_TUPLE_STRUCT_OPS =
    dyn_ops<DynamicTupleStruct>(Kind::TupleStruct, &path_DynamicTupleStruct, &DYN_TUPLE_STRUCT);
constexpr TypeOps DYN_ENUM_OPS = dyn_ops<DynamicEnum>(Kind::Enum, &path_DynamicEnum, &DYN_ENUM);
constexpr TypeOps DYN_LIST_OPS = dyn_ops<DynamicList>(Kind::List, &path_DynamicList, &DYN_LIST);
constexpr TypeOps DYN_ARRAY_OPS = dyn_ops<DynamicArray>(Kind::Array, &path_DynamicArray, &DYN_ARRAY);

} // namespace

// The tag only selects the overload. The returned reference is to a constant with static lifetime,
// so Ref and Mut values can keep pointing to it.
const TypeOps& duskmere_reflect_ops(Tag<DynamicStruct>) {
    return DYN_STRUCT_OPS;
}
const TypeOps& duskmere_reflect_ops(Tag<DynamicTuple>) {
    return DYN_TUPLE_OPS;
}
const TypeOps& duskmere_reflect_ops(Tag<DynamicTupleStruct>) {
    return DYN_TUPLE_STRUCT_OPS;
}
const TypeOps& duskmere_reflect_ops(Tag<DynamicEnum>) {
    return DYN_ENUM_OPS;
}
const TypeOps& duskmere_reflect_ops(Tag<DynamicList>) {
    return DYN_LIST_OPS;
}
const TypeOps& duskmere_reflect_ops(Tag<DynamicArray>) {
    return DYN_ARRAY_OPS;
}

} // namespace engine::reflect
