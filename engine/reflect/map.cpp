// The map kind: typed std::unordered_map values and the dynamic map, with the algorithms both share.

#include "engine/reflect/map.hpp"

#include "engine/reflect/kinds_detail.hpp"

namespace engine::reflect {

namespace detail {
// Gives every map value one set of algorithms (apply, compare, print, convert) that reach entries
// only through the access table in the value's operations. One table serves typed maps, going
// through the MapShape of the concrete unordered_map and converting foreign keys and values first.
// The other serves DynamicMap, a vector of boxed pairs searched by reflected equality. The
// algorithms walk entries by position, so they must not add or remove entries of the map being
// walked.
void report_fatal(std::string_view message);
}

namespace {

// ---- shared by typed and dynamic maps ----------------------------------------------------------

ApplyResult map_try_apply(Mut t, Ref o) {
    // The first error ends the apply with no rollback: entries written before it stay, and the
    // removal pass is not reached.
    if (o.ops->kind != Kind::Map)
        return std::unexpected(ApplyError::mismatched_kinds(o.ops->kind, Kind::Map));
    std::size_t n = map_len(o);
    for (std::size_t i = 0; i < n; ++i) {
        Ref key = map_key_at(o, i);
        Ref value = map_value_at(o, i);
        // A value already present is applied to in place, so the rules of its own kind decide what
        // survives inside it.
        if (Mut mine = map_get_mut(t, key)) {
            if (auto r = try_apply(mine, value); !r)
                return r;
            continue;
        }
        if (!map_insert(t, key, value)) {
            // Only a typed target refuses: name the part that did not convert.
            const auto& s = *static_cast<const MapShape*>(t.ops->shape);
            // The insert reports only false, so the key conversion is repeated on a scratch value:
            // if it succeeds, the value was the part that failed.
            const TypeOps& kops = s.key();
            Box probe = Box::make_default(kops);
            bool key_ok = kops.k->from_reflect && kops.k->from_reflect(kops, key, probe.get());
            return std::unexpected(
                key_ok ? ApplyError::mismatched_types(type_path(value), s.value().path().type_path)
                       : ApplyError::mismatched_types(type_path(key), kops.path().type_path));
        }
    }
    // Keys the source lacks go; collected first, since removal disturbs the walk.
    std::vector<Box> stale;
    // Example: target {a:1, b:2} and source {b:5, c:7}. The first pass gives {a:1, b:5, c:7}; this
    // one finds that the source lacks a and leaves {b:5, c:7}.
    std::size_t m = map_len(t);
    for (std::size_t i = 0; i < m; ++i) {
        Ref key = map_key_at(t, i);
        if (!map_get(o, key))
            stale.push_back(to_dynamic(key));
    }
    // The collected keys are boxed copies, so they outlive the entries being erased.
    for (const Box& key : stale)
        map_remove(t, key.ref());
    return {};
}

std::optional<bool> map_eq(Ref a, Ref b) {
    // With equal sizes and distinct keys, finding each key of `a` in `b` is enough; no walk the
    // other way is needed. {1:x, 2:y} equals {2:y, 1:x}.
    if (b.ops->kind != Kind::Map || map_len(a) != map_len(b))
        return false;
    std::size_t n = map_len(a);
    for (std::size_t i = 0; i < n; ++i) {
        Ref bv = map_get(b, map_key_at(a, i));
        if (!bv)
            return false;
        auto eq = partial_eq(map_value_at(a, i), bv);
        // An undecided value comparison is passed on as nullopt, not turned into false. The first
        // entry that differs or is undecided settles the result.
        if (!eq || !*eq)
            return eq;
    }
    return true;
}

// Even two equal maps get no ordering.
std::optional<std::partial_ordering> map_cmp(Ref, Ref) {
    return std::nullopt;
}

bool map_debug(Ref r, Formatter& f) {
    std::size_t n = map_len(r);
    // Handled first so that an empty map prints as {} in the alternate form too, without a line
    // break.
    if (n == 0)
        return f.write("{}");
    return f.write(f.alternate() ? "{\n" : "{") && kinds::debug_entries(f, n, [&](std::size_t i) {
               return debug(map_key_at(r, i), f) && f.write(": ") && debug(map_value_at(r, i), f);
           }) && f.write("}");
}

Box map_to_dynamic(Ref r) {
    DynamicMap d;
    // Keeps the link to the described type; null is accepted, for a dynamic source that represents
    // nothing.
    d.set_represented_type(represented_type_info(r));
    std::size_t n = map_len(r);
    for (std::size_t i = 0; i < n; ++i)
        d.insert_boxed(to_dynamic(map_key_at(r, i)), to_dynamic(map_value_at(r, i)));
    return make_box(std::move(d));
}

std::size_t no_fields(Ref) {
    return 0;
}

// ---- typed maps ------------------------------------------------------------------------------

const MapShape& mshape(Ref r) {
    return *static_cast<const MapShape*>(r.ops->shape);
}

// The key as the map's own key type: the value itself when it is one, else a converted copy in `tmp`.
const void* typed_key(const MapShape& s, Ref key, Box& tmp) {
    // Each type has a single operations table, so comparing addresses compares types. The result
    // may point into `tmp`, which must therefore outlive every use of it.
    const TypeOps& kops = s.key();
    if (key.ops == &kops)
        return key.ptr;
    // Conversion needs a default-constructed value to fill. Null means "not found" to lookups and
    // removal, and a refusal to insertion.
    if (!kops.construct || !kops.k->from_reflect)
        return nullptr;
    tmp = Box::make_default(kops);
    if (!kops.k->from_reflect(kops, key, tmp.get()))
        return nullptr;
    return tmp.get();
}

std::size_t tm_len(Ref r) {
    return mshape(r).len(r.ptr);
}
Ref tm_key_at(Ref r, std::size_t i) {
    const MapShape& s = mshape(r);
    // The position must be below the length; map_key_at checks that, this does not. Each call
    // steps from begin(), so walking 100 entries costs 0+1+...+99 = 4950 steps.
    return {s.entry_at(const_cast<void*>(r.ptr), i).first, &s.key()};
}
Ref tm_value_at(Ref r, std::size_t i) {
    const MapShape& s = mshape(r);
    return {s.entry_at(const_cast<void*>(r.ptr), i).second, &s.value()};
}
Ref tm_get(Ref r, Ref key) {
    const MapShape& s = mshape(r);
    Box tmp;
    const void* k = typed_key(s, key, tmp);
    void* v = k ? s.find(const_cast<void*>(r.ptr), k) : nullptr;
    return v ? Ref{v, &s.value()} : Ref{};
}
Mut tm_get_mut(Mut r, Ref key) {
    Ref v = tm_get(r, key);
    return {const_cast<void*>(v.ptr), v.ops};
}
bool tm_insert(Mut r, Ref key, Ref value) {
    const MapShape& s = mshape(r);
    Box tmp;
    const void* k = typed_key(s, key, tmp);
    const TypeOps& vops = s.value();
    if (!k || !vops.construct || !vops.k->from_reflect)
        return false;
    // The value is built in full before the map is touched, so a refused insert leaves no
    // half-made entry behind.
    Box v = Box::make_default(vops);
    if (!vops.k->from_reflect(vops, value, v.get()))
        return false;
    // emplace yields the existing value or a new default one; assigning over it covers both insert
    // and replace.
    vops.move_assign(s.emplace(r.ptr, k), v.get());
    return true;
}
bool tm_remove(Mut r, Ref key) {
    const MapShape& s = mshape(r);
    Box tmp;
    const void* k = typed_key(s, key, tmp);
    // The shape's erase returns nothing, so presence is tested beforehand to give the caller an
    // answer.
    if (!k || !s.find(r.ptr, k))
        return false;
    s.erase(r.ptr, k);
    return true;
}

// Filled by position. Key and value access share a signature, as do insertion-free lookups by
// index, so swapping those two would still compile.
const MapAccess TYPED_MAP{&tm_len, &tm_key_at, &tm_value_at, &tm_get, &tm_get_mut, &tm_insert, &tm_remove};

const TypeInfo* typed_represented(Ref r) {
    return &r.ops->info();
}
std::string_view typed_path(Ref r) {
    return r.ops->path().type_path;
}

bool tm_from_reflect(const TypeOps& ops, Ref src, void* dst) {
    if (src.ops->kind != Kind::Map)
        return false;
    // Old content goes first, leaving only converted entries. On failure `dst` keeps those
    // converted so far. If two source keys convert to the same key, the later value wins.
    static_cast<const MapShape*>(ops.shape)->clear(dst);
    Mut target{dst, &ops};
    std::size_t n = map_len(src);
    for (std::size_t i = 0; i < n; ++i)
        if (!tm_insert(target, map_key_at(src, i), map_value_at(src, i)))
            return false;
    return true;
}

std::expected<Box, CloneError> tm_clone(Ref r) {
    const MapShape& s = mshape(r);
    Box out = Box::make_default(*r.ops);
    std::size_t n = tm_len(r);
    for (std::size_t i = 0; i < n; ++i) {
        auto key = reflect_clone(tm_key_at(r, i));
        if (!key)
            return std::unexpected(std::move(key.error()));
        auto value = reflect_clone(tm_value_at(r, i));
        if (!value)
            return std::unexpected(std::move(value.error()));
        // emplace and move_assign cast raw pointers to the map's own types, so a clone of another
        // type must be refused before it reaches them.
        if (key->ops() != &s.key() || value->ops() != &s.value())
            return std::unexpected(CloneError{
                CloneError::Code::NotCloneable, std::string(r.ops->path().type_path), {}, {}, {}, {}});
        s.value().move_assign(s.emplace(out.get(), key->get()), value->get());
    }
    return out;
}

// ---- dynamic maps ----------------------------------------------------------------------------

DynamicMap& dm(Mut r) {
    // A Mut also converts to Ref, but the exact match picks this overload, which gives writable
    // access.
    return *static_cast<DynamicMap*>(r.ptr);
}
const DynamicMap& dm(Ref r) {
    return *static_cast<const DynamicMap*>(r.ptr);
}
std::size_t dm_len(Ref r) {
    return dm(r).len();
}
Ref dm_key_at(Ref r, std::size_t i) {
    return dm(r).key_at(i);
}
Ref dm_value_at(Ref r, std::size_t i) {
    return dm(r).value_at(i);
}
Ref dm_get(Ref r, Ref key) {
    auto i = dm(r).find(key);
    return i ? dm(r).value_at(*i) : Ref{};
}
Mut dm_get_mut(Mut r, Ref key) {
    auto i = dm(r).find(key);
    return i ? dm(r).value_at_mut(*i) : Mut{};
}
bool dm_insert(Mut r, Ref key, Ref value) {
    // Stores its own dynamic copies and cannot refuse, which is why map_try_apply may assume a
    // typed shape after a failed insert.
    dm(r).insert_boxed(to_dynamic(key), to_dynamic(value));
    return true;
}
bool dm_remove(Mut r, Ref key) {
    return dm(r).remove(key);
}

const MapAccess DYNAMIC_MAP{&dm_len, &dm_key_at, &dm_value_at, &dm_get, &dm_get_mut, &dm_insert, &dm_remove};

const TypeInfo* dm_represented(Ref r) {
    return dm(r).represented_type();
}
std::string_view dm_path(Ref r) {
    if (const TypeInfo* info = dm(r).represented_type())
        return info->type_path();
    return r.ops->path().type_path;
}
std::expected<Box, CloneError> dm_clone(Ref r) {
    // The copy is again a DynamicMap with the same represented type, so no entry can make it fail.
    return map_to_dynamic(r);
}

const TypePath& path_DynamicMap() {
    static constexpr TypePath p{"engine::reflect::DynamicMap", "DynamicMap", "DynamicMap", "engine::reflect"};
    return p;
}

} // namespace

std::optional<std::size_t> DynamicMap::find(Ref key) const {
    // Keys may be of mixed types, so the search is linear. Filling a map with 1000 distinct keys
    // takes 999*1000/2 = 499,500 comparisons.
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        auto eq = partial_eq(entries_[i].first.ref(), key);
        // An undecided comparison counts as no match, so a key that does not compare equal to
        // itself is appended on each insertion.
        if (eq && *eq)
            return i;
    }
    return std::nullopt;
}

void DynamicMap::insert_boxed(Box key, Box value) {
    if (auto i = find(key.ref())) {
        // The stored key stays and the new one is dropped; only the value changes.
        entries_[*i].second = std::move(value);
        return;
    }
    entries_.emplace_back(std::move(key), std::move(value));
}

bool DynamicMap::remove(Ref key) {
    auto i = find(key);
    if (!i)
        return false;
    // Later entries move down one position: removing index 0 of [a, b, c] puts b at 0. Indices
    // from an earlier find are then stale.
    entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(*i));
    return true;
}

void DynamicMap::set_represented_type(const TypeInfo* info) {
    // Null passes and clears the link. After a wrong kind is reported, the previous description is
    // left unchanged.
    if (info && info->kind != Kind::Map) {
        detail::report_fatal("expected TypeInfo::Map but received: " + describe(*info));
        return;
    }
    represented_ = info;
}

// Filled by position: the run of nulls covers field access, the enum queries and list push, which
// maps do not offer.
const KindOps MAP_KIND{&typed_represented,
                       &typed_path,
                       &map_try_apply,
                       &map_to_dynamic,
                       &tm_clone,
                       &kinds::no_hash,
                       &map_eq,
                       &map_cmp,
                       &map_debug,
                       &tm_from_reflect,
                       &no_fields,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       nullptr,
                       &TYPED_MAP};

namespace {
// The null after map_debug is from_reflect: typed_key and tm_insert test for it, so a dynamic map
// is never a conversion target.
const KindOps DYN_MAP{&dm_represented, &dm_path, &map_try_apply, &map_to_dynamic, &dm_clone,
                      &kinds::no_hash, &map_eq,  &map_cmp,       &map_debug,      nullptr,
                      &no_fields,      nullptr,  nullptr,        nullptr,         nullptr,
                      nullptr,         nullptr,  nullptr,        nullptr,         &DYNAMIC_MAP};

constexpr TypeOps dyn_map_ops() {
    // Slots not assigned below stay null, including both copy operations.
    TypeOps ops{};
    ops.kind = Kind::Map;
    ops.dynamic = true;
    ops.path = &path_DynamicMap;
    ops.info = nullptr;
    ops.size = sizeof(DynamicMap);
    ops.align = alignof(DynamicMap);
    ops.construct = &detail::construct<DynamicMap>;
    ops.move_assign = &detail::move_assign<DynamicMap>;
    ops.destroy = &detail::destroy<DynamicMap>;
    ops.shape = nullptr;
    ops.k = &DYN_MAP;
    return ops;
}
constexpr TypeOps DYN_MAP_OPS = dyn_map_ops();
} // namespace

const TypeOps& duskmere_reflect_ops(Tag<DynamicMap>) {
    // The address of this one table is the type's identity for downcast and key(), so the same
    // object must be returned each time.
    return DYN_MAP_OPS;
}

} // namespace engine::reflect
