#pragma once
// The core of run-time reflection: type keys, identity texts, type-erased references and boxes, and
// the operation tables through which every reflected value is reached. Game types never see these
// tables: a reflection declaration (declare.hpp) produces them from the type's fields or variants.

#include <compare>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "engine/json/read.hpp"

namespace engine::reflect {

// The engine's kinds, in this order; their names appear in apply errors.
enum class Kind : std::uint8_t { Struct, TupleStruct, Tuple, List, Array, Map, Set, Enum, Opaque };
std::string_view kind_name(Kind kind);

enum class VariantKind : std::uint8_t { Unit, Tuple, Struct };
std::string_view variant_kind_name(VariantKind kind);

// A 128-bit identifier unique to a type within the process.
struct TypeKey {
    std::uint64_t hi = 0;
    std::uint64_t lo = 0;
    friend constexpr bool operator==(const TypeKey&, const TypeKey&) = default;
    friend constexpr auto operator<=>(const TypeKey&, const TypeKey&) = default;
};
struct TypeKeyHash {
    std::size_t operator()(const TypeKey& k) const {
        return static_cast<std::size_t>(k.lo * 0x9E3779B97F4A7C15ull ^ k.hi);
    }
};

// Identity texts of a type. Empty ident/module mean "none".
struct TypePath {
    std::string_view type_path;
    std::string_view short_path;
    std::string_view ident;
    std::string_view module_path;

    std::optional<std::string_view> type_ident() const {
        if (ident.empty())
            return std::nullopt;
        return ident;
    }
    std::optional<std::string_view> module() const {
        if (module_path.empty())
            return std::nullopt;
        return module_path;
    }
    // The module path up to its first colon, computed on each call.
    std::optional<std::string_view> crate_name() const {
        if (module_path.empty())
            return std::nullopt;
        return module_path.substr(0, module_path.find(':'));
    }
};

struct TypeOps;
struct TypeInfo;
class Formatter;
struct ApplyError;
struct CloneError;
class Box;

using OpsFn = const TypeOps& (*)();
using InfoFn = const TypeInfo& (*)();
using PathFn = const TypePath& (*)();

// A shared reference to a reflected value.
struct Ref {
    const void* ptr = nullptr;
    const TypeOps* ops = nullptr;
    explicit operator bool() const { return ptr != nullptr; }
};

// A mutable reference to a reflected value.
struct Mut {
    void* ptr = nullptr;
    const TypeOps* ops = nullptr;
    explicit operator bool() const { return ptr != nullptr; }
    operator Ref() const { return {ptr, ops}; }
};

// ---- shapes: the per-type tables that generic operations walk ---------------------------------

// One field of a struct, a tuple struct or a variant. Positional fields have an empty name.
struct FieldDesc {
    json::FieldSpec json; // name, offset, reader, presence
    OpsFn ops;
    std::string_view name() const { return json.name; }
    std::size_t offset() const { return json.offset; }
};

struct StructShape {
    const FieldDesc* fields;
    std::size_t count;
    // Fields the value carries but its description leaves out. A clone could not copy them, so it is
    // refused with the first of them named.
    const std::string_view* not_cloneable = nullptr;
    std::size_t not_cloneable_count = 0;
};

struct VariantDesc {
    std::string_view name;
    std::string_view json_name; // empty: derived from the name in snake case
    VariantKind kind;
    // The payload is the single field itself (a tuple variant holding one value).
    bool newtype;
    const FieldDesc* fields;
    std::size_t count;
};

struct EnumShape {
    const VariantDesc* variants;
    std::size_t count;
    // Plain enumerations: the enumerators' values, their width and signedness.
    const std::int64_t* values = nullptr;
    std::uint8_t int_size = 0;
    bool int_signed = false;
    // Variant-based enumerations: where the std::variant lives in the value, and its accessors.
    std::size_t variant_offset = 0;
    std::size_t (*v_index)(const void* var) = nullptr;
    void* (*v_payload)(void* var) = nullptr;
    void* (*v_emplace)(void* var, std::size_t index) = nullptr;
    // Lazily built snake-case names of the variants, in declaration order.
    const std::string_view* (*json_names)() = nullptr;
};

struct ListShape {
    OpsFn item;
    std::size_t (*len)(const void* list);
    void* (*at)(void* list, std::size_t index);
    void* (*push_default)(void* list);
    void (*pop)(void* list);
};

struct ArrayShape {
    OpsFn item;
    std::size_t len;
    std::size_t stride;
};

// Maps with typed keys and values (std::unordered_map): entries reached by position in iteration
// order, by a typed key, inserted with a default value and erased.
struct MapShape {
    OpsFn key;
    OpsFn value;
    std::size_t (*len)(const void* map);
    // The i-th entry (i < len): its key and its value.
    std::pair<const void*, void*> (*entry_at)(void* map, std::size_t i);
    // The value of a key given as the map's own key type, or null.
    void* (*find)(void* map, const void* key);
    // Inserts the key with a default value unless present; the value either way.
    void* (*emplace)(void* map, const void* key);
    void (*erase)(void* map, const void* key);
    void (*clear)(void* map);
};

// Opaque values: how to compare, hash and print them.
struct OpaqueShape {
    bool (*eq)(const void*, const void*);
    std::optional<std::partial_ordering> (*cmp)(const void*, const void*); // null: no ordering
    std::optional<std::uint64_t> (*hash)(const void*);                     // null: no hash
    bool (*debug)(const void*, Formatter&);
};

// ---- operation tables ------------------------------------------------------------------------

using ApplyResult = std::expected<void, ApplyError>;

// Behaviour shared by all types of one kind (one table per kind, plus one per dynamic container).
struct KindOps {
    const TypeInfo* (*represented)(Ref);
    std::string_view (*type_path)(Ref);
    ApplyResult (*try_apply)(Mut, Ref);
    Box (*to_dynamic)(Ref);
    std::expected<Box, CloneError> (*clone)(Ref);
    std::optional<std::uint64_t> (*hash)(Ref);
    std::optional<bool> (*partial_eq)(Ref, Ref);
    std::optional<std::partial_ordering> (*partial_cmp)(Ref, Ref);
    bool (*debug)(Ref, Formatter&);
    // Builds a value of the table's type from any reflected value into `dst` (a default-constructed
    // value); false when the source does not fit. Null for dynamic containers.
    bool (*from_reflect)(const TypeOps&, Ref src, void* dst);

    // Fields of structs, tuple structs, tuples, lists, arrays and the current variant of enums.
    std::size_t (*field_count)(Ref);
    Ref (*field_at)(Ref, std::size_t);
    Mut (*field_at_mut)(Mut, std::size_t);
    std::optional<std::string_view> (*name_at)(Ref, std::size_t);
    std::optional<std::size_t> (*index_of)(Ref, std::string_view);

    // Enums.
    std::string_view (*variant_name)(Ref);
    std::size_t (*variant_index)(Ref);
    VariantKind (*variant_kind)(Ref);

    // Lists: appends a value built from `item` (false when it cannot be built).
    bool (*push)(Mut, Ref item);

    // Maps (typed and dynamic): entry access by position and by key.
    const struct MapAccess* map = nullptr;
};

struct MapAccess {
    std::size_t (*len)(Ref);
    Ref (*key_at)(Ref, std::size_t);
    Ref (*value_at)(Ref, std::size_t);
    // By a key of any reflected type that compares equal to one of the map's keys.
    Ref (*get)(Ref map, Ref key);
    Mut (*get_mut)(Mut map, Ref key);
    // Inserts or replaces; false when the key or the value cannot be built as the map's types.
    bool (*insert)(Mut map, Ref key, Ref value);
    // Removes the entry of the key; false when there was none.
    bool (*remove)(Mut map, Ref key);
};

struct TypeOps {
    Kind kind;
    bool dynamic;
    PathFn path; // identity texts (for dynamic containers, their own)
    InfoFn info; // the type's description, built on first use; null for dynamic containers
    std::size_t size;
    std::size_t align;
    void (*construct)(void*);         // default construction; null when impossible
    void (*copy)(void*, const void*); // copy construction; null when not copyable
    void (*copy_assign)(void*, const void*);
    void (*move_assign)(void*, void*);
    void (*destroy)(void*);
    const void* shape;
    const KindOps* k;
    // A type's own debug text, replacing the derived one.
    bool (*custom_debug)(const void*, Formatter&) = nullptr;

    TypeKey key() const { return TypeKey{reinterpret_cast<std::uintptr_t>(this), 0}; }
};

// ---- owned boxes ------------------------------------------------------------------------------

// A reflected value in its own heap storage, owned by the holder.
class Box {
  public:
    Box() = default;
    Box(void* ptr, const TypeOps* ops) : ptr_(ptr), ops_(ops) {}
    Box(Box&& o) noexcept : ptr_(o.ptr_), ops_(o.ops_) { o.ptr_ = nullptr; }
    Box& operator=(Box&& o) noexcept {
        if (this != &o) {
            reset();
            ptr_ = o.ptr_;
            ops_ = o.ops_;
            o.ptr_ = nullptr;
        }
        return *this;
    }
    Box(const Box&) = delete;
    Box& operator=(const Box&) = delete;
    ~Box() { reset(); }

    explicit operator bool() const { return ptr_ != nullptr; }
    Ref ref() const { return {ptr_, ops_}; }
    Mut mut() { return {ptr_, ops_}; }
    const TypeOps* ops() const { return ops_; }
    void* get() const { return ptr_; }
    void reset();

    // Storage for one value of `ops`' type, not yet constructed.
    static void* allocate(const TypeOps& ops);
    static void deallocate(const TypeOps& ops, void* storage);
    // A default-constructed value (ops.construct must exist).
    static Box make_default(const TypeOps& ops);

    // The value as T when the box holds exactly a T.
    template <class T> T* downcast() const;
    // Moves the T out of the box (which becomes empty); the box must hold a T.
    template <class T> T take();

  private:
    void* ptr_ = nullptr;
    const TypeOps* ops_ = nullptr;
};

// ---- errors -----------------------------------------------------------------------------------

struct ApplyError {
    enum class Code : std::uint8_t {
        MismatchedKinds,
        MissingEnumField,
        MismatchedTypes,
        DifferentSize,
        UnknownVariant
    };
    Code code;
    Kind from_kind = Kind::Opaque; // MismatchedKinds
    Kind to_kind = Kind::Opaque;
    std::string first;         // variant name / source type path / enum type path
    std::string second;        // field name / target type path / variant name
    std::size_t from_size = 0; // DifferentSize
    std::size_t to_size = 0;

    static ApplyError mismatched_kinds(Kind from, Kind to);
    static ApplyError missing_enum_field(std::string_view variant, std::string_view field);
    static ApplyError mismatched_types(std::string_view from_type, std::string_view to_type);
    static ApplyError different_size(std::size_t from, std::size_t to);
    static ApplyError unknown_variant(std::string_view enum_path, std::string_view variant);

    // e.g. "attempted to apply `Enum` to `Struct`".
    std::string message() const;
    // e.g. MismatchedTypes { from_type: "i32", to_type: "u32" }.
    std::string debug_text() const;

    friend bool operator==(const ApplyError&, const ApplyError&) = default;
};

struct CloneError {
    enum class Code : std::uint8_t { NotImplemented, NotCloneable, FieldNotCloneable, FailedDowncast };
    Code code;
    std::string type_path; // NotImplemented, NotCloneable; container for FieldNotCloneable
    std::string field;     // FieldNotCloneable
    std::string variant;   // FieldNotCloneable (empty: none)
    std::string expected;  // FailedDowncast
    std::string received;

    std::string debug_text() const;
    friend bool operator==(const CloneError&, const CloneError&) = default;
};

// ---- text sink with the formatter's flags --------------------------------------------------------

class Formatter {
  public:
    using WriteFn = bool (*)(void* ctx, std::string_view text);

    explicit Formatter(std::string& out, bool alternate = false, bool bare_names = false);
    Formatter(WriteFn write, void* ctx, bool alternate = false, bool bare_names = false);

    // Writes text; in the alternate form every line begins with the current indentation.
    bool write(std::string_view text);
    bool alternate() const { return alternate_; }
    // Plain debug text: records are named by their bare name instead of their type path.
    bool bare_names() const { return bare_; }
    void indent() { ++depth_; }
    void dedent() { --depth_; }

  private:
    WriteFn write_;
    void* ctx_;
    bool alternate_;
    bool bare_;
    bool line_start_ = false;
    int depth_ = 0;
};

// Number and text forms of debug prints.
bool write_debug_string(Formatter& f, std::string_view text);
// Shortest round-trip digits with a decimal point, or the exponent form below 1e-4 and from 1e16.
bool write_debug_float(Formatter& f, double value, bool single_precision);

} // namespace engine::reflect
