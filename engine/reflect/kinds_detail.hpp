#pragma once
// Internal: behaviour shared by the typed kinds and the dynamic containers.

#include "engine/reflect/dynamic.hpp"

namespace engine::reflect::kinds {

std::optional<std::uint64_t> enum_hash(Ref r);
std::optional<std::uint64_t> list_hash(Ref r);
std::optional<std::uint64_t> no_hash(Ref r);
std::optional<bool> struct_eq(Ref a, Ref b);
std::optional<bool> positional_eq(Ref a, Ref b);
std::optional<bool> enum_eq(Ref a, Ref b);
std::optional<bool> list_eq(Ref a, Ref b);
std::optional<std::partial_ordering> struct_cmp(Ref a, Ref b);
std::optional<std::partial_ordering> positional_cmp(Ref a, Ref b);
std::optional<std::partial_ordering> enum_cmp(Ref a, Ref b);
std::optional<std::partial_ordering> list_cmp(Ref a, Ref b);
bool struct_debug(Ref r, Formatter& f);
bool tuple_struct_debug(Ref r, Formatter& f);
bool tuple_debug(Ref r, Formatter& f);
bool list_debug(Ref r, Formatter& f);
bool enum_debug(Ref r, Formatter& f);

// The entries of a container or record between delimiters the caller writes: ", " between them on
// one line, or one indented entry per line ending in "," in the alternate form.
template <class WriteEntry> bool debug_entries(Formatter& f, std::size_t n, WriteEntry&& write_entry) {
    const bool alt = f.alternate();
    if (alt)
        f.indent();
    for (std::size_t i = 0; i < n; ++i) {
        if (!alt && i && !f.write(", "))
            return false;
        if (!write_entry(i))
            return false;
        if (alt && !f.write(",\n"))
            return false;
    }
    if (alt)
        f.dedent();
    return true;
}
ApplyResult struct_apply_fields(Mut t, Ref o);
ApplyResult positional_apply_fields(Mut t, Ref o);
ApplyResult enum_apply_same_variant(Mut t, Ref o);
// Switches the enum at `obj` to `index` with default contents; the payload, or null for plain enums.
void* enum_emplace(const EnumShape& s, void* obj, std::size_t index);

} // namespace engine::reflect::kinds
