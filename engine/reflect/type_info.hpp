#pragma once
// Type descriptions: a run-time account of a type's kind, its fields or variants and the identity of
// each field's type. Built once per type on first demand and never changed afterwards.

#include <optional>
#include <string_view>
#include <vector>

#include "engine/reflect/ops.hpp"

namespace engine::reflect {

// No declaration of the game attaches attributes; the set exists so descriptions have one to show.
struct Attributes {
    bool empty() const { return true; }
};

// The path table and type key of a type, as a description records them for itself and its fields.
struct TypeIdentity {
    PathFn path_table = nullptr;
    TypeKey key;
    std::string_view type_path() const { return path_table().type_path; }
    const TypePath& path() const { return path_table(); }
};

struct NamedField {
    std::string_view name;
    TypeIdentity type;
    InfoFn type_info; // the field type's description, built only when called
    Attributes attributes;
};

struct UnnamedField {
    std::size_t index;
    TypeIdentity type;
    InfoFn type_info;
    Attributes attributes;
};

struct VariantInfo {
    VariantKind kind;
    std::string_view name;
    std::vector<NamedField> named_fields;     // struct variants
    std::vector<UnnamedField> unnamed_fields; // tuple variants
    std::vector<std::string_view> field_names;
    Attributes attributes;

    std::size_t field_len() const {
        return kind == VariantKind::Struct ? named_fields.size() : unnamed_fields.size();
    }
    std::optional<std::size_t> index_of(std::string_view field) const;
};

struct GenericParam {
    std::string_view name;
    TypeIdentity type;
};

struct TypeInfo {
    Kind kind = Kind::Opaque;
    TypeIdentity id;
    // Struct: named fields; tuple struct and tuple: unnamed fields.
    std::vector<NamedField> named_fields;
    std::vector<UnnamedField> unnamed_fields;
    std::vector<std::string_view> field_names;
    // Enum.
    std::vector<VariantInfo> variants;
    std::vector<std::string_view> variant_names;
    // List, array and optional: the item type; array: its length; map: the value type.
    std::optional<TypeIdentity> item;
    InfoFn item_info = nullptr;
    std::size_t capacity = 0;
    // Map: the key type.
    std::optional<TypeIdentity> key_type;
    InfoFn key_info = nullptr;
    std::vector<GenericParam> generics;
    Attributes attributes;

    std::string_view type_path() const { return id.type_path(); }
    TypeKey key() const { return id.key; }

    std::size_t field_len() const {
        return kind == Kind::Struct ? named_fields.size() : unnamed_fields.size();
    }
    const NamedField* field(std::string_view name) const;
    std::optional<std::size_t> index_of(std::string_view name) const;
    const VariantInfo* variant(std::string_view name) const;
    const VariantInfo* variant_at(std::size_t index) const {
        return index < variants.size() ? &variants[index] : nullptr;
    }
    std::optional<std::size_t> variant_index(std::string_view name) const;
};

// Builds the description of a type from its operation table (used by the description cells).
TypeInfo build_type_info(const TypeOps& ops);
// The same, in storage that is never released.
const TypeInfo* new_type_info(const TypeOps& ops);

// Description text for messages, e.g. "Struct(duskmere::...::HitRules)".
std::string describe(const TypeInfo& info);

} // namespace engine::reflect
