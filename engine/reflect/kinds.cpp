// The behaviour of each kind of typed value, generic over the per-type shape tables, and the
// view-based comparisons, hashing and printing shared with dynamic values.

#include <cstring>

#include "engine/reflect/kinds_detail.hpp"

namespace engine::reflect {

namespace kinds {

// ---- shared by typed and dynamic values --------------------------------------------------------

std::uint64_t hash_bytes(std::uint64_t h, std::string_view bytes) {
    // FNV-1a: each byte is mixed in before the multiplication. The loop variable is unsigned so
    // that bytes above 127 are not sign-extended, and starting from the given h lets calls be
    // chained.
    for (unsigned char c : bytes) {
        h ^= c;
        h *= 0x100000001B3ull;
    }
    return h;
}
// Feeds the eight bytes of v from the lowest up by shifting, so the result does not depend on the
// machine's byte order.
std::uint64_t hash_mix(std::uint64_t h, std::uint64_t v) {
    for (int i = 0; i < 8; ++i) {
        h ^= (v >> (i * 8)) & 0xFF;
        h *= 0x100000001B3ull;
    }
    return h;
}
constexpr std::uint64_t HASH_SEED = 0xCBF29CE484222325ull;

// Mixes the variant's name, its kind and then the fields in order. The index is left out, as it is
// in enum_eq, so two enums that differ in index alone hash alike. One field without a hash, such
// as a typed struct, leaves the whole enum without one.
std::optional<std::uint64_t> enum_hash(Ref r) {
    std::uint64_t h = hash_bytes(HASH_SEED, variant_name(r));
    h = hash_mix(h, static_cast<std::uint64_t>(variant_kind(r)));
    std::size_t n = field_count(r);
    for (std::size_t i = 0; i < n; ++i) {
        auto fh = reflect_hash(field_at(r, i));
        if (!fh)
            return std::nullopt;
        h = hash_mix(h, *fh);
    }
    return h;
}

// The length goes in first, so the nested lists [[1], [2]] and [[1, 2]] feed different sequences
// into the hash. An empty list still has a hash, that of the length 0.
std::optional<std::uint64_t> list_hash(Ref r) {
    std::uint64_t h = hash_mix(HASH_SEED, field_count(r));
    std::size_t n = field_count(r);
    for (std::size_t i = 0; i < n; ++i) {
        auto fh = reflect_hash(field_at(r, i));
        if (!fh)
            return std::nullopt;
        h = hash_mix(h, *fh);
    }
    return h;
}

// Used for structs, tuple structs and tuples. Having no hash is passed upwards: a list or enum
// holding such a value has none either.
std::optional<std::uint64_t> no_hash(Ref) {
    return std::nullopt;
}

// The result has three states: true, false for a known difference, and empty when a field cannot
// be compared. Fields are looked up in a by the names of b, so their order does not matter; the
// equal counts checked first make looking up in one direction enough.
std::optional<bool> struct_eq(Ref a, Ref b) {
    if (b.ops->kind != Kind::Struct || field_count(b) != field_count(a))
        return false;
    for (std::size_t i = 0;; ++i) {
        auto name = name_at(b, i);
        if (!name)
            break;
        Ref bv = field_at(b, i);
        if (!bv)
            break;
        Ref av = field(a, *name);
        if (!av)
            return false;
        // The first field that is not plainly equal ends the walk. If x cannot be compared and y
        // differs, the answer is empty, because y is never reached.
        auto eq = partial_eq(av, bv);
        if (!eq || !*eq)
            return eq;
    }
    return true;
}

// Kinds must match, so a tuple never equals a tuple struct, even with equal contents. The types
// themselves are not compared, which lets values of different types but the same kind be equal
// field by field.
std::optional<bool> positional_eq(Ref a, Ref b) {
    if (b.ops->kind != a.ops->kind || field_count(b) != field_count(a))
        return false;
    std::size_t n = field_count(a);
    for (std::size_t i = 0; i < n; ++i) {
        auto eq = partial_eq(field_at(a, i), field_at(b, i));
        if (!eq || !*eq)
            return eq;
    }
    return true;
}

// Variants are matched by name and kind, not by index, since an index is only meaningful within
// one declaration.
std::optional<bool> enum_eq(Ref a, Ref b) {
    if (b.ops->kind != Kind::Enum)
        return false;
    if (variant_name(a) != variant_name(b) || variant_kind(a) != variant_kind(b))
        return false;
    std::size_t n = field_count(a);
    if (field_count(b) != n)
        return false;
    VariantKind vk = variant_kind(a);
    for (std::size_t i = 0; i < n; ++i) {
        Ref av = field_at(a, i);
        Ref bv;
        // Struct variants pair fields by name, so they may be listed in another order; tuple
        // variants have no names and pair by position.
        if (vk == VariantKind::Struct) {
            auto name = name_at(a, i);
            bv = name ? field(b, *name) : Ref{};
        } else {
            bv = field_at(b, i);
        }
        if (!bv)
            return false;
        auto eq = partial_eq(av, bv);
        // A field that cannot be compared counts as different here, so this function answers true
        // or false and never empty, unlike struct_eq.
        if (!eq || !*eq)
            return false;
    }
    return true;
}

namespace {
// Fields matched by name; see struct_cmp.
std::optional<std::partial_ordering> by_name_cmp(Ref a, Ref b) {
    // With differing field orders no field comes first, so a is less only if some field is less
    // and none is greater. {x: 1, y: 2} against {x: 2, y: 2} is less; {x: 1, y: 3} against {x: 2,
    // y: 2} sets both flags and has no order.
    bool less = false, greater = false;
    std::size_t n = field_count(a);
    for (std::size_t i = 0; i < n; ++i) {
        auto name = name_at(a, i);
        if (!name)
            return std::nullopt;
        Ref bv = field(b, *name);
        if (!bv)
            return std::nullopt;
        auto c = partial_cmp(field_at(a, i), bv);
        // One unordered field, such as a float that is NaN, takes the order from the whole value,
        // even if an earlier field had already differed.
        if (!c || *c == std::partial_ordering::unordered)
            return std::nullopt;
        if (*c < 0)
            less = true;
        if (*c > 0)
            greater = true;
    }
    if (less && greater)
        return std::nullopt;
    if (less)
        return std::partial_ordering::less;
    if (greater)
        return std::partial_ordering::greater;
    return std::partial_ordering::equivalent;
}
// Lexicographic: the first field that is not equivalent decides and later ones are not looked at,
// so (1, 3) is less than (2, 2). An unordered result also differs from 0 and is returned as it
// stands. The caller guarantees that both sides have n fields.
std::optional<std::partial_ordering> in_order_cmp(Ref a, Ref b, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) {
        auto c = partial_cmp(field_at(a, i), field_at(b, i));
        if (!c || *c != 0)
            return c;
    }
    return std::partial_ordering::equivalent;
}
} // namespace

// Picks between two rules. If the names agree position by position, the first difference decides;
// otherwise fields are matched by name and must not pull in opposite directions. Structs with
// different field counts have no order.
std::optional<std::partial_ordering> struct_cmp(Ref a, Ref b) {
    if (b.ops->kind != Kind::Struct || field_count(b) != field_count(a))
        return std::nullopt;
    std::size_t n = field_count(a);
    bool same_order = true;
    for (std::size_t i = 0; i < n && same_order; ++i)
        same_order = name_at(a, i) == name_at(b, i);
    return same_order ? in_order_cmp(a, b, n) : by_name_cmp(a, b);
}

std::optional<std::partial_ordering> positional_cmp(Ref a, Ref b) {
    if (b.ops->kind != a.ops->kind || field_count(b) != field_count(a))
        return std::nullopt;
    return in_order_cmp(a, b, field_count(a));
}

// Different variants have no order: their indexes are not used as a ranking. Code that needs a
// total order over enum values has to supply its own.
std::optional<std::partial_ordering> enum_cmp(Ref a, Ref b) {
    if (b.ops->kind != Kind::Enum || variant_name(a) != variant_name(b) || variant_kind(a) != variant_kind(b))
        return std::nullopt;
    switch (variant_kind(a)) {
    case VariantKind::Unit:
        return std::partial_ordering::equivalent;
    case VariantKind::Tuple:
        if (field_count(a) != field_count(b))
            return std::nullopt;
        return in_order_cmp(a, b, field_count(a));
    case VariantKind::Struct:
        if (field_count(a) != field_count(b))
            return std::nullopt;
        // Struct variants use the by-name rule even when both list their fields alike. Fields 1
        // and 3 against 2 and 2 therefore have no order here, though struct_cmp would call the
        // same fields less.
        return by_name_cmp(a, b);
    }
    return std::nullopt;
}

// A list and an array with the same items are unequal because their kinds differ. Lengths are
// compared before items, so lists of unequal length are false even where an item could not be
// compared.
std::optional<bool> list_eq(Ref a, Ref b) {
    if (b.ops->kind != a.ops->kind)
        return false;
    std::size_t n = field_count(a);
    if (field_count(b) != n)
        return false;
    for (std::size_t i = 0; i < n; ++i) {
        auto eq = partial_eq(field_at(a, i), field_at(b, i));
        if (!eq || !*eq)
            return eq;
    }
    return true;
}

// Compares items over the common length, and the first that is not equivalent decides.
std::optional<std::partial_ordering> list_cmp(Ref a, Ref b) {
    if (b.ops->kind != a.ops->kind)
        return std::nullopt;
    std::size_t na = field_count(a), nb = field_count(b);
    for (std::size_t i = 0; i < na && i < nb; ++i) {
        auto c = partial_cmp(field_at(a, i), field_at(b, i));
        if (!c || *c != 0)
            return c;
    }
    // Reached when one list is a prefix of the other or both are equal: [1, 2] is less than [1, 2,
    // 0], and an empty list is less than any other.
    return std::partial_ordering(na <=> nb);
}

// ---- printing ---------------------------------------------------------------------------------

bool debug_braced_fields(Ref r, Formatter& f) {
    // A record without fields prints nothing after its name, not even empty braces. The writes are
    // chained with &&, so the first one that fails stops the print and its false reaches the
    // caller.
    std::size_t n = field_count(r);
    if (n == 0)
        return true;
    const bool alt = f.alternate();
    return f.write(alt ? " {\n" : " { ") && debug_entries(f, n, [&](std::size_t i) {
               auto name = name_at(r, i);
               return f.write(name ? *name : std::string_view{}) && f.write(": ") && debug(field_at(r, i), f);
           }) && f.write(alt ? "}" : " }");
}

// Unlike braced fields, an empty sequence still prints both brackets, and on one line even in the
// alternate form, because the line break comes after the test for emptiness.
bool debug_sequence(Ref r, Formatter& f, std::string_view open, std::string_view close) {
    std::size_t n = field_count(r);
    if (!f.write(open))
        return false;
    if (n == 0)
        return f.write(close);
    if (f.alternate() && !f.write("\n"))
        return false;
    return debug_entries(f, n, [&](std::size_t i) { return debug(field_at(r, i), f); }) && f.write(close);
}

// The formatter chooses between the short and the full type path. Structs and tuple structs print
// this name; tuples, lists and arrays print none.
std::string_view record_name(Ref r, const Formatter& f) {
    return f.bare_names() ? short_type_path(r) : type_path(r);
}

bool struct_debug(Ref r, Formatter& f) {
    return f.write(record_name(r, f)) && debug_braced_fields(r, f);
}

bool tuple_struct_debug(Ref r, Formatter& f) {
    return f.write(record_name(r, f)) && debug_sequence(r, f, "(", ")");
}

bool tuple_debug(Ref r, Formatter& f) {
    return debug_sequence(r, f, "(", ")");
}

bool list_debug(Ref r, Formatter& f) {
    return debug_sequence(r, f, "[", "]");
}

// Writes the variant's name alone, without the enum's type path. Unit variants end there, while
// the others add their contents in the form of a tuple or a struct.
bool enum_debug(Ref r, Formatter& f) {
    if (!f.write(variant_name(r)))
        return false;
    switch (variant_kind(r)) {
    case VariantKind::Unit:
        return true;
    case VariantKind::Tuple:
        return debug_sequence(r, f, "(", ")");
    case VariantKind::Struct:
        return debug_braced_fields(r, f);
    }
    return true;
}

// ---- apply pieces shared with dynamic values ----------------------------------------------------

ApplyResult struct_apply_fields(Mut t, Ref o) {
    // Applies o as a patch. The walk runs until o has no further name or field; names unknown to t
    // are skipped, and fields of t that o does not mention keep their values. When a field fails,
    // the ones before it stay changed.
    for (std::size_t i = 0;; ++i) {
        auto name = name_at(o, i);
        if (!name)
            break;
        Ref value = field_at(o, i);
        if (!value)
            break;
        Mut mine = field_mut(t, *name);
        if (!mine)
            continue;
        if (auto r = try_apply(mine, value); !r)
            return r;
    }
    return {};
}

ApplyResult positional_apply_fields(Mut t, Ref o) {
    // Position takes the place of names. A longer source has its surplus ignored and a shorter one
    // leaves the tail of t alone: applying (9) to (1, 2) gives (9, 2).
    for (std::size_t i = 0;; ++i) {
        Ref value = field_at(o, i);
        if (!value)
            break;
        Mut mine = field_at_mut(t, i);
        if (!mine)
            continue;
        if (auto r = try_apply(mine, value); !r)
            return r;
    }
    return {};
}

ApplyResult enum_apply_same_variant(Mut t, Ref o) {
    // Precondition: t already holds the variant that o names, which enum_try_apply checks by name.
    // Fields are then patched in place, so those missing from o survive, as they do for structs.
    switch (variant_kind(o)) {
    case VariantKind::Struct:
        for (std::size_t i = 0;; ++i) {
            auto name = name_at(o, i);
            if (!name)
                break;
            Ref value = field(o, *name);
            if (!value)
                break;
            Mut mine = field_mut(t, *name);
            if (!mine)
                continue;
            if (auto r = try_apply(mine, value); !r)
                return r;
        }
        return {};
    case VariantKind::Tuple:
        return positional_apply_fields(t, o);
    case VariantKind::Unit:
        return {};
    }
    return {};
}

// dst must hold a live value, because the copy is moved onto it by assignment rather than
// constructed there.
std::expected<void, CloneError> clone_into(Ref source, const TypeOps& ops, void* dst) {
    auto copy = reflect_clone(source);
    if (!copy)
        return std::unexpected(std::move(copy.error()));
    // A clone may come back as another type than the one asked for. The table addresses must be
    // equal before the assignment, which would otherwise treat foreign memory as a value of ops.
    if (copy->ops() != &ops || !ops.move_assign) {
        return std::unexpected(CloneError{CloneError::Code::FailedDowncast,
                                          {},
                                          {},
                                          {},
                                          std::string(ops.path().type_path),
                                          std::string(type_path(copy->ref()))});
    }
    ops.move_assign(dst, copy->get());
    return {};
}

} // namespace kinds

using namespace kinds;

namespace {

// ---- typed records -------------------------------------------------------------------------------

const StructShape& sshape(Ref r) {
    // The cast is checked by nothing; it holds because these functions are installed only in the
    // kind tables for structs, tuple structs and tuples.
    return *static_cast<const StructShape*>(r.ops->shape);
}
char* addr(const void* p, std::size_t off) {
    return static_cast<char*>(const_cast<void*>(p)) + off;
}

const TypeInfo* typed_represented(Ref r) {
    return &r.ops->info();
}
std::string_view typed_path(Ref r) {
    return r.ops->path().type_path;
}

std::size_t rec_count(Ref r) {
    return sshape(r).count;
}
// An index past the end gives an empty Ref rather than an error. The apply loops rely on that to
// find where a value ends.
Ref rec_field_at(Ref r, std::size_t i) {
    const StructShape& s = sshape(r);
    if (i >= s.count)
        return {};
    return {addr(r.ptr, s.fields[i].offset()), &s.fields[i].ops()};
}
Mut rec_field_at_mut(Mut r, std::size_t i) {
    const StructShape& s = sshape(r);
    if (i >= s.count)
        return {};
    return {addr(r.ptr, s.fields[i].offset()), &s.fields[i].ops()};
}
std::optional<std::string_view> rec_name_at(Ref r, std::size_t i) {
    const StructShape& s = sshape(r);
    if (i >= s.count)
        return std::nullopt;
    return s.fields[i].name();
}
std::optional<std::size_t> rec_index_of(Ref r, std::string_view name) {
    const StructShape& s = sshape(r);
    for (std::size_t i = 0; i < s.count; ++i)
        if (s.fields[i].name() == name)
            return i;
    return std::nullopt;
}
std::optional<std::string_view> no_name(Ref, std::size_t) {
    return std::nullopt;
}
std::optional<std::size_t> no_index(Ref, std::string_view) {
    return std::nullopt;
}

// Clones field by field, so each field uses its own kind's clone. A type with fields marked as not
// cloneable is refused before anything is allocated, and the error names the first of them.
std::expected<Box, CloneError> clone_fields_of(Ref r, const StructShape& s) {
    const TypeOps& ops = *r.ops;
    if (s.not_cloneable_count != 0)
        return std::unexpected(CloneError{CloneError::Code::FieldNotCloneable,
                                          std::string(ops.path().type_path),
                                          std::string(s.not_cloneable[0]),
                                          {},
                                          {},
                                          {}});
    // Cloning by field needs a default value to fill and a move assignment to hand results on.
    // Without either, the whole value is copied by its copy function into raw memory that the Box
    // then owns; without that too, the clone is refused.
    if (!ops.construct || !ops.move_assign) {
        if (ops.copy) {
            void* p = Box::allocate(ops);
            ops.copy(p, r.ptr);
            return Box(p, &ops);
        }
        return std::unexpected(
            CloneError{CloneError::Code::NotImplemented, std::string(ops.path().type_path), {}, {}, {}, {}});
    }
    // Each field of the default value is overwritten. If one fails, the early return destroys the
    // partly filled Box, so no half-made copy gets out.
    Box out = Box::make_default(ops);
    for (std::size_t i = 0; i < s.count; ++i) {
        const FieldDesc& fd = s.fields[i];
        const TypeOps& fops = fd.ops();
        if (auto c = clone_into({addr(r.ptr, fd.offset()), &fops}, fops, addr(out.get(), fd.offset())); !c)
            return std::unexpected(std::move(c.error()));
    }
    return out;
}

std::expected<Box, CloneError> rec_clone(Ref r) {
    return clone_fields_of(r, sshape(r));
}

// Only the kind has to match, not the type: another struct, or a dynamic one holding a few named
// fields, can serve as a patch.
ApplyResult struct_try_apply(Mut t, Ref o) {
    if (o.ops->kind != Kind::Struct)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, Kind::Struct));
    return struct_apply_fields(t, o);
}

ApplyResult positional_try_apply(Mut t, Ref o) {
    if (o.ops->kind != t.ops->kind)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, t.ops->kind));
    return positional_apply_fields(t, o);
}

// An empty src means that the source lacks the field, and the build fails. base must already hold
// a live object, since the field is written inside it.
bool build_field(const FieldDesc& fd, Ref src, void* base) {
    const TypeOps& fops = fd.ops();
    return src && fops.k->from_reflect && fops.k->from_reflect(fops, src, addr(base, fd.offset()));
}

// Stricter than applying: each declared field must be found in src and convert, while extra source
// fields are ignored. On false, dst may already hold some of the new fields, so callers should
// discard it.
bool struct_from_reflect(const TypeOps& ops, Ref src, void* dst) {
    if (src.ops->kind != Kind::Struct)
        return false;
    const StructShape& s = *static_cast<const StructShape*>(ops.shape);
    for (std::size_t i = 0; i < s.count; ++i)
        if (!build_field(s.fields[i], field(src, s.fields[i].name()), dst))
            return false;
    return true;
}

// A source longer than the target is accepted and its tail is not read; a shorter one fails at the
// first missing position.
bool positional_from_reflect(const TypeOps& ops, Ref src, void* dst) {
    if (src.ops->kind != ops.kind)
        return false;
    const StructShape& s = *static_cast<const StructShape*>(ops.shape);
    for (std::size_t i = 0; i < s.count; ++i)
        if (!build_field(s.fields[i], field_at(src, i), dst))
            return false;
    return true;
}

// Conversion goes down through the fields, so a nested struct becomes dynamic too. The link to the
// description is kept, so the result still knows which type it stands for.
Box struct_to_dynamic(Ref r) {
    DynamicStruct d;
    d.set_represented_type(&r.ops->info());
    std::size_t n = rec_count(r);
    for (std::size_t i = 0; i < n; ++i)
        d.insert_boxed(sshape(r).fields[i].name(), to_dynamic(rec_field_at(r, i)));
    return make_box(std::move(d));
}

// D decides the kind of the result, DynamicTuple or DynamicTupleStruct; the fields are gathered in
// the same way for both.
template <class D> Box positional_to_dynamic(Ref r) {
    D d;
    d.set_represented_type(&r.ops->info());
    std::size_t n = rec_count(r);
    for (std::size_t i = 0; i < n; ++i)
        d.insert_boxed(to_dynamic(rec_field_at(r, i)));
    return make_box(std::move(d));
}

// ---- typed enums ------------------------------------------------------------------------------

const EnumShape& eshape(Ref r) {
    return *static_cast<const EnumShape*>(r.ops->shape);
}

std::int64_t read_int(const void* p, std::uint8_t size, bool is_signed) {
    switch (size) {
    case 1:
        return is_signed ? *static_cast<const std::int8_t*>(p) : *static_cast<const std::uint8_t*>(p);
    case 2:
        return is_signed ? *static_cast<const std::int16_t*>(p) : *static_cast<const std::uint16_t*>(p);
    case 4:
        return is_signed ? *static_cast<const std::int32_t*>(p) : *static_cast<const std::uint32_t*>(p);
    default: {
        // Copied by bytes into a signed integer. An unsigned value above the signed maximum comes
        // out negative, but its bits are unchanged.
        std::int64_t v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
}
// Keeps the low bytes of v, so signedness plays no part in writing: -1 stored in one byte is 0xFF.
void write_int(void* p, std::uint8_t size, std::int64_t v) {
    switch (size) {
    case 1:
        *static_cast<std::uint8_t*>(p) = static_cast<std::uint8_t>(v);
        break;
    case 2:
        *static_cast<std::uint16_t*>(p) = static_cast<std::uint16_t>(v);
        break;
    case 4:
        *static_cast<std::uint32_t*>(p) = static_cast<std::uint32_t>(v);
        break;
    default:
        std::memcpy(p, &v, 8);
    }
}

// An enum is stored in one of two ways. With a values table it is a plain integer, looked up by
// value: for values 0, 5 and 9, a stored 5 gives index 1. Without one it is a variant object at
// variant_offset, which reports its own index.
std::size_t current(const EnumShape& s, const void* obj) {
    if (s.values) {
        std::int64_t v = read_int(obj, s.int_size, s.int_signed);
        for (std::size_t i = 0; i < s.count; ++i)
            if (s.values[i] == v)
                return i;
        return 0; // a value outside the declaration reads as the first variant
    }
    return s.v_index(addr(obj, s.variant_offset));
}
// A plain integer enum has no payload, hence null. Callers check the variant's field count first,
// so they do not form a field address from it.
void* payload(const EnumShape& s, const void* obj) {
    if (s.values)
        return nullptr;
    return s.v_payload(addr(obj, s.variant_offset));
}
} // namespace

// Makes variant index the current one and returns the base for its field offsets, or null for a
// plain integer enum. index must be below s.count, because nothing checks it here. Pointers into
// the former payload must not be used afterwards.
void* kinds::enum_emplace(const EnumShape& s, void* obj, std::size_t index) {
    if (s.values) {
        write_int(obj, s.int_size, s.values[index]);
        return nullptr;
    }
    return s.v_emplace(static_cast<char*>(obj) + s.variant_offset, index);
}

namespace {

void* emplace(const EnumShape& s, void* obj, std::size_t index) {
    return enum_emplace(s, obj, index);
}

// Looked up afresh on each call, so counts, names and fields follow the variant held at that
// moment. A field count taken before a change of variant is stale after it.
const VariantDesc& cur_variant(Ref r) {
    return eshape(r).variants[current(eshape(r), r.ptr)];
}
std::optional<std::size_t> find_variant(const EnumShape& s, std::string_view name) {
    for (std::size_t i = 0; i < s.count; ++i)
        if (s.variants[i].name == name)
            return i;
    return std::nullopt;
}

std::string_view enum_variant_name(Ref r) {
    return cur_variant(r).name;
}
std::size_t enum_variant_index(Ref r) {
    return current(eshape(r), r.ptr);
}
VariantKind enum_variant_kind(Ref r) {
    return cur_variant(r).kind;
}
std::size_t enum_count(Ref r) {
    return cur_variant(r).count;
}
// The range test comes before the payload is asked for, so variants without fields return here and
// a null payload is never offset.
Ref enum_field_at(Ref r, std::size_t i) {
    const VariantDesc& v = cur_variant(r);
    if (i >= v.count)
        return {};
    return {addr(payload(eshape(r), r.ptr), v.fields[i].offset()), &v.fields[i].ops()};
}
Mut enum_field_at_mut(Mut r, std::size_t i) {
    Ref f = enum_field_at(r, i);
    return {const_cast<void*>(f.ptr), f.ops};
}
// Names exist for struct variants alone. For a tuple variant the empty result tells callers to go
// by position.
std::optional<std::string_view> enum_name_at(Ref r, std::size_t i) {
    const VariantDesc& v = cur_variant(r);
    if (v.kind != VariantKind::Struct || i >= v.count)
        return std::nullopt;
    return v.fields[i].name();
}
std::optional<std::size_t> enum_index_of(Ref r, std::string_view name) {
    const VariantDesc& v = cur_variant(r);
    if (v.kind != VariantKind::Struct)
        return std::nullopt;
    for (std::size_t i = 0; i < v.count; ++i)
        if (v.fields[i].name() == name)
            return i;
    return std::nullopt;
}

ApplyResult enum_try_apply(Mut t, Ref o) {
    if (o.ops->kind != Kind::Enum)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, Kind::Enum));
    const EnumShape& s = eshape(t);
    std::string_view other = variant_name(o);
    // The variant is matched by name, so the source may be another enum type. With the same
    // variant, the present fields are patched rather than rebuilt.
    if (other == s.variants[current(s, t.ptr)].name)
        return enum_apply_same_variant(t, o);
    auto j = find_variant(s, other);
    if (!j)
        return std::unexpected(ApplyError::unknown_variant(type_path(t), other));
    const VariantDesc& v = s.variants[*j];
    // A variant without fields has nothing that could fail, so the target is switched directly.
    if (v.count == 0) {
        emplace(s, t.ptr, *j);
        return {};
    }
    // The new contents are built aside; the target changes only when all of them were built.
    Box fresh = Box::make_default(*t.ops);
    void* pl = emplace(s, fresh.get(), *j);
    for (std::size_t k = 0; k < v.count; ++k) {
        const FieldDesc& fd = v.fields[k];
        // Each field of the new variant must be present in the source, because the old variant
        // offers no value to fall back on. This differs from patching the same variant, where
        // missing fields are left alone.
        Ref src = v.kind == VariantKind::Struct ? field(o, fd.name()) : field_at(o, k);
        if (!src) {
            // Tuple fields have no name, so the error uses the position: the second one missing is
            // reported as .1.
            std::string name =
                v.kind == VariantKind::Struct ? std::string(fd.name()) : "." + std::to_string(k);
            return std::unexpected(ApplyError::missing_enum_field(v.name, name));
        }
        const TypeOps& fops = fd.ops();
        if (!fops.k->from_reflect || !fops.k->from_reflect(fops, src, addr(pl, fd.offset())))
            return std::unexpected(ApplyError::mismatched_types(type_path(src), fops.path().type_path));
    }
    t.ops->move_assign(t.ptr, fresh.get());
    return {};
}

// Unlike enum_try_apply, this switches dst itself before the fields are built. On false, dst may
// already hold the new variant with part of its fields, so the caller must not keep it.
bool enum_from_reflect(const TypeOps& ops, Ref src, void* dst) {
    if (src.ops->kind != Kind::Enum)
        return false;
    const EnumShape& s = *static_cast<const EnumShape*>(ops.shape);
    auto j = find_variant(s, variant_name(src));
    if (!j)
        return false;
    const VariantDesc& v = s.variants[*j];
    void* pl = emplace(s, dst, *j);
    for (std::size_t k = 0; k < v.count; ++k) {
        const FieldDesc& fd = v.fields[k];
        Ref from = v.kind == VariantKind::Struct ? field(src, fd.name()) : field_at(src, k);
        if (!build_field(fd, from, pl))
            return false;
    }
    return true;
}

std::expected<Box, CloneError> enum_clone(Ref r) {
    const EnumShape& s = eshape(r);
    const TypeOps& ops = *r.ops;
    // A plain integer enum only needs a default value, as its variant is set by writing the
    // integer. One with payloads also needs move assignment. Types lacking these are copied whole,
    // or refused if they have no copy function.
    if (!ops.construct || (!s.values && !ops.move_assign)) {
        if (!ops.copy)
            return std::unexpected(CloneError{
                CloneError::Code::NotImplemented, std::string(ops.path().type_path), {}, {}, {}, {}});
        void* p = Box::allocate(ops);
        ops.copy(p, r.ptr);
        return Box(p, &ops);
    }
    std::size_t idx = current(s, r.ptr);
    const VariantDesc& v = s.variants[idx];
    Box out = Box::make_default(ops);
    void* pl = emplace(s, out.get(), idx);
    // Null for a plain integer enum; its variants have no fields, so the loop below does not run
    // and no address is formed from it.
    void* src = payload(s, r.ptr);
    for (std::size_t k = 0; k < v.count; ++k) {
        const FieldDesc& fd = v.fields[k];
        const TypeOps& fops = fd.ops();
        if (auto c = clone_into({addr(src, fd.offset()), &fops}, fops, addr(pl, fd.offset())); !c)
            return std::unexpected(std::move(c.error()));
    }
    return out;
}

Box enum_to_dynamic(Ref r) {
    return make_box(to_dynamic_enum(r));
}

// ---- lists, arrays --------------------------------------------------------------------------------

const ListShape& lshape(Ref r) {
    return *static_cast<const ListShape*>(r.ops->shape);
}
std::size_t list_len(Ref r) {
    return lshape(r).len(r.ptr);
}
// The bound is the list's length at the time of the call. The Ref points at the item itself, so it
// must not be held across a push or pop.
Ref list_at(Ref r, std::size_t i) {
    const ListShape& s = lshape(r);
    if (i >= s.len(r.ptr))
        return {};
    return {s.at(const_cast<void*>(r.ptr), i), &s.item()};
}
Mut list_at_mut(Mut r, std::size_t i) {
    Ref f = list_at(r, i);
    return {const_cast<void*>(f.ptr), f.ops};
}

// The item is built in place: a default one is appended and then filled from the source. If it
// cannot be filled it is popped again, so a failed push leaves the length as it was.
bool list_push(Mut r, Ref item) {
    const ListShape& s = lshape(r);
    const TypeOps& iops = s.item();
    if (!iops.k->from_reflect)
        return false;
    void* slot = s.push_default(r.ptr);
    if (iops.k->from_reflect(iops, item, slot))
        return true;
    s.pop(r.ptr);
    return false;
}

// Overwrites the common part and appends the rest, and never shortens: applying [9] to [1, 2, 3]
// gives [9, 2, 3], and applying [7, 8] to [1] gives [7, 8]. Changes made before a failing item
// remain.
ApplyResult list_try_apply(Mut t, Ref o) {
    if (o.ops->kind != Kind::List)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, Kind::List));
    std::size_t n = field_count(o);
    for (std::size_t i = 0; i < n; ++i) {
        Ref value = field_at(o, i);
        // The length is read again on each turn because the other branch makes the list grow.
        if (i < list_len(t)) {
            if (auto r = try_apply(list_at_mut(t, i), value); !r)
                return r;
        } else {
            Box copy = to_dynamic(value);
            if (!list_push(t, copy.ref()))
                return std::unexpected(
                    ApplyError::mismatched_types(type_path(value), lshape(t).item().path().type_path));
        }
    }
    return {};
}

// Replaces the contents, where list_try_apply merges into them. On false, dst holds the items that
// were built before the failing one.
bool list_from_reflect(const TypeOps& ops, Ref src, void* dst) {
    if (src.ops->kind != Kind::List)
        return false;
    // The target may hold a default member value's items: the built list replaces them.
    const ListShape& s = *static_cast<const ListShape*>(ops.shape);
    while (s.len(dst))
        s.pop(dst);
    std::size_t n = field_count(src);
    Mut target{dst, &ops};
    for (std::size_t i = 0; i < n; ++i)
        if (!list_push(target, field_at(src, i)))
            return false;
    return true;
}

std::expected<Box, CloneError> list_clone(Ref r) {
    const ListShape& s = lshape(r);
    const TypeOps& iops = s.item();
    Box out = Box::make_default(*r.ops);
    std::size_t n = s.len(r.ptr);
    for (std::size_t i = 0; i < n; ++i) {
        // The slot is filled before the next push, since growing a list may move its items and
        // leave older addresses behind.
        void* slot = s.push_default(out.get());
        if (auto c = clone_into(list_at(r, i), iops, slot); !c)
            return std::unexpected(std::move(c.error()));
    }
    return out;
}

Box list_to_dynamic(Ref r) {
    DynamicList d;
    d.set_represented_type(&r.ops->info());
    std::size_t n = list_len(r);
    for (std::size_t i = 0; i < n; ++i)
        d.push_boxed(to_dynamic(list_at(r, i)));
    return make_box(std::move(d));
}

const ArrayShape& ashape(Ref r) {
    return *static_cast<const ArrayShape*>(r.ops->shape);
}
std::size_t array_len(Ref r) {
    return ashape(r).len;
}
// Items lie a fixed stride apart, so with a stride of 12 item 2 starts at byte 24. The length
// comes from the shape and is the same for each value of the type.
Ref array_at(Ref r, std::size_t i) {
    const ArrayShape& s = ashape(r);
    if (i >= s.len)
        return {};
    return {addr(r.ptr, i * s.stride), &s.item()};
}
Mut array_at_mut(Mut r, std::size_t i) {
    Ref f = array_at(r, i);
    return {const_cast<void*>(f.ptr), f.ops};
}
ApplyResult array_try_apply(Mut t, Ref o) {
    if (o.ops->kind != Kind::Array)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, Kind::Array));
    // Unlike lists and tuples, arrays must agree in length exactly. The test precedes the first
    // write, so a wrong length changes nothing.
    if (field_count(o) != array_len(t))
        return std::unexpected(ApplyError::different_size(field_count(o), array_len(t)));
    return positional_apply_fields(t, o);
}
bool array_from_reflect(const TypeOps& ops, Ref src, void* dst) {
    const ArrayShape& s = *static_cast<const ArrayShape*>(ops.shape);
    // The length is checked up front and the items are converted in place. An item that does not
    // convert ends the build, with the earlier ones already written.
    if (src.ops->kind != Kind::Array || field_count(src) != s.len)
        return false;
    const TypeOps& iops = s.item();
    for (std::size_t i = 0; i < s.len; ++i) {
        if (!iops.k->from_reflect || !iops.k->from_reflect(iops, field_at(src, i), addr(dst, i * s.stride)))
            return false;
    }
    return true;
}
std::expected<Box, CloneError> array_clone(Ref r) {
    const ArrayShape& s = ashape(r);
    // Starts from a default array, so each slot is a live value for clone_into to assign to.
    Box out = Box::make_default(*r.ops);
    for (std::size_t i = 0; i < s.len; ++i) {
        if (auto c = clone_into(array_at(r, i), s.item(), addr(out.get(), i * s.stride)); !c)
            return std::unexpected(std::move(c.error()));
    }
    return out;
}
Box array_to_dynamic(Ref r) {
    DynamicArray d;
    d.set_represented_type(&r.ops->info());
    for (std::size_t i = 0; i < array_len(r); ++i)
        d.push_boxed(to_dynamic(array_at(r, i)));
    return make_box(std::move(d));
}

// ---- opaque values --------------------------------------------------------------------------------

const OpaqueShape& oshape(Ref r) {
    return *static_cast<const OpaqueShape*>(r.ops->shape);
}
// An opaque value has no parts to patch, so it is replaced whole. That needs the very same type,
// recognised by the address of its table: even a wider integer is refused rather than converted.
ApplyResult opaque_try_apply(Mut t, Ref o) {
    if (o.ops != t.ops || !t.ops->copy_assign)
        return std::unexpected(ApplyError::mismatched_types(type_path(o), t.ops->path().type_path));
    t.ops->copy_assign(t.ptr, o.ptr);
    return {};
}
std::expected<Box, CloneError> opaque_clone(Ref r) {
    if (!r.ops->copy)
        return std::unexpected(CloneError{
            CloneError::Code::NotImplemented, std::string(r.ops->path().type_path), {}, {}, {}, {}});
    void* p = Box::allocate(*r.ops);
    r.ops->copy(p, r.ptr);
    return Box(p, r.ops);
}
// There is no dynamic form for opaque values: the result is a copy with its own type. If the type
// cannot be copied the Box is empty.
Box opaque_to_dynamic(Ref r) {
    auto c = opaque_clone(r);
    return c ? std::move(*c) : Box{};
}
std::optional<std::uint64_t> opaque_hash(Ref r) {
    const OpaqueShape& s = oshape(r);
    // The hash function is optional in the shape; a type without one reports no hash instead of a
    // constant.
    return s.hash ? s.hash(r.ptr) : std::nullopt;
}
// Different types are simply unequal, whereas opaque_cmp gives no order for them. An order is also
// missing when the shape has no comparison function.
std::optional<bool> opaque_eq(Ref a, Ref b) {
    if (a.ops != b.ops)
        return false;
    return oshape(a).eq(a.ptr, b.ptr);
}
std::optional<std::partial_ordering> opaque_cmp(Ref a, Ref b) {
    if (a.ops != b.ops || !oshape(a).cmp)
        return std::nullopt;
    return oshape(a).cmp(a.ptr, b.ptr);
}
bool opaque_debug(Ref r, Formatter& f) {
    return oshape(r).debug(r.ptr, f);
}
// Copies onto dst, which must be a live value. Only the identical type is accepted, so a build
// from dynamic data needs its leaves to have the exact field types.
bool opaque_from_reflect(const TypeOps& ops, Ref src, void* dst) {
    if (src.ops != &ops || !ops.copy_assign)
        return false;
    ops.copy_assign(dst, src.ptr);
    return true;
}

} // namespace

DynamicEnum to_dynamic_enum(Ref r) {
    // A value that is already dynamic is copied as a whole, and the enum is then moved out of the
    // temporary Box.
    if (downcast<DynamicEnum>(r)) {
        Box copy = to_dynamic(r);
        return copy.take<DynamicEnum>();
    }
    std::string_view name = variant_name(r);
    std::size_t index = variant_index(r);
    std::size_t n = field_count(r);
    DynamicEnum out;
    switch (variant_kind(r)) {
    case VariantKind::Unit:
        out = DynamicEnum(name, index);
        break;
    case VariantKind::Tuple: {
        DynamicTuple t;
        for (std::size_t i = 0; i < n; ++i)
            t.insert_boxed(to_dynamic(field_at(r, i)));
        out = DynamicEnum(name, index, std::move(t));
        break;
    }
    case VariantKind::Struct: {
        DynamicStruct s;
        // Names are present for each position of a struct variant below its field count, so the
        // fallback only satisfies the optional.
        for (std::size_t i = 0; i < n; ++i)
            s.insert_boxed(name_at(r, i).value_or(""), to_dynamic(field_at(r, i)));
        out = DynamicEnum(name, index, std::move(s));
        break;
    }
    }
    // Has to come after the switch: each case assigns a fresh DynamicEnum to out, which would wipe
    // a link set earlier.
    if (const TypeInfo* info = represented_type_info(r))
        out.set_represented_type(info);
    return out;
}

// Converts structs only. Any other kind gives an empty DynamicStruct rather than an error, so
// callers that must tell the two apart have to check the kind first.
DynamicStruct to_dynamic_struct(Ref r) {
    Box copy = r.ops->kind == Kind::Struct ? to_dynamic(r) : Box{};
    if (copy.downcast<DynamicStruct>())
        return copy.take<DynamicStruct>();
    return DynamicStruct{};
}

// The entries are positional and must follow the member order of KindOps. The last four are the
// three variant queries and push, which a struct does not have; callers must test such entries for
// null before using them.
const KindOps STRUCT_KIND{&typed_represented,
                          &typed_path,
                          &struct_try_apply,
                          &struct_to_dynamic,
                          &rec_clone,
                          &no_hash,
                          &struct_eq,
                          &struct_cmp,
                          &struct_debug,
                          &struct_from_reflect,
                          &rec_count,
                          &rec_field_at,
                          &rec_field_at_mut,
                          &rec_name_at,
                          &rec_index_of,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

// Shares its field access with structs but hides the field names, so comparing, applying and
// building go by position.
const KindOps TUPLE_STRUCT_KIND{&typed_represented,
                                &typed_path,
                                &positional_try_apply,
                                &positional_to_dynamic<DynamicTupleStruct>,
                                &rec_clone,
                                &no_hash,
                                &positional_eq,
                                &positional_cmp,
                                &tuple_struct_debug,
                                &positional_from_reflect,
                                &rec_count,
                                &rec_field_at,
                                &rec_field_at_mut,
                                &no_name,
                                &no_index,
                                nullptr,
                                nullptr,
                                nullptr,
                                nullptr};

// Differs from the tuple struct table in two entries: the dynamic type it converts to, and
// printing, which leaves out the type name.
const KindOps TUPLE_KIND{&typed_represented,
                         &typed_path,
                         &positional_try_apply,
                         &positional_to_dynamic<DynamicTuple>,
                         &rec_clone,
                         &no_hash,
                         &positional_eq,
                         &positional_cmp,
                         &tuple_debug,
                         &positional_from_reflect,
                         &rec_count,
                         &rec_field_at,
                         &rec_field_at_mut,
                         &no_name,
                         &no_index,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};

// Of the tables here, this one alone fills the three variant queries. Count, fields and names
// answer for the variant held at the moment.
const KindOps ENUM_KIND{&typed_represented,  &typed_path,        &enum_try_apply, &enum_to_dynamic,
                        &enum_clone,         &enum_hash,         &enum_eq,        &enum_cmp,
                        &enum_debug,         &enum_from_reflect, &enum_count,     &enum_field_at,
                        &enum_field_at_mut,  &enum_name_at,      &enum_index_of,  &enum_variant_name,
                        &enum_variant_index, &enum_variant_kind, nullptr};

// The one table here with a push entry, as lists are the kind that can grow through it.
const KindOps LIST_KIND{&typed_represented,
                        &typed_path,
                        &list_try_apply,
                        &list_to_dynamic,
                        &list_clone,
                        &list_hash,
                        &list_eq,
                        &list_cmp,
                        &list_debug,
                        &list_from_reflect,
                        &list_len,
                        &list_at,
                        &list_at_mut,
                        &no_name,
                        &no_index,
                        nullptr,
                        nullptr,
                        nullptr,
                        &list_push};

// Hashing, comparing and printing are the list functions. They reach items through field_count and
// field_at, so they work for a fixed length as well; applying and building differ because the
// length must match.
const KindOps ARRAY_KIND{&typed_represented,
                         &typed_path,
                         &array_try_apply,
                         &array_to_dynamic,
                         &array_clone,
                         &list_hash,
                         &list_eq,
                         &list_cmp,
                         &list_debug,
                         &array_from_reflect,
                         &array_len,
                         &array_at,
                         &array_at_mut,
                         &no_name,
                         &no_index,
                         nullptr,
                         nullptr,
                         nullptr,
                         nullptr};

// Opaque values have no fields, so the whole access part is null. The remaining entries pass
// through to the type's own functions in its OpaqueShape or TypeOps.
const KindOps OPAQUE_KIND{&typed_represented,
                          &typed_path,
                          &opaque_try_apply,
                          &opaque_to_dynamic,
                          &opaque_clone,
                          &opaque_hash,
                          &opaque_eq,
                          &opaque_cmp,
                          &opaque_debug,
                          &opaque_from_reflect,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr,
                          nullptr};

} // namespace engine::reflect
