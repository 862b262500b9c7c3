/*
 * Turns a type's operation table into a TypeInfo and answers name lookups on the result.
 * build_type_info switches on the kind, casts the shape to match and records the identities and
 * description getters of the types it refers to. Those getters are stored without being called,
 * which lets a type that contains itself be described without endless recursion. The lookups are
 * linear scans that return the first match, and they rely on the name lists having been filled in
 * step with the entries they name.
 */
#include "engine/reflect/type_info.hpp"

namespace engine::reflect {

// field_names is filled for struct variants alone, so a tuple variant gives nullopt for any name.
std::optional<std::size_t> VariantInfo::index_of(std::string_view field) const {
    for (std::size_t i = 0; i < field_names.size(); ++i)
        if (field_names[i] == field)
            return i;
    return std::nullopt;
}

// The result points into named_fields and is valid as long as this TypeInfo lives and that vector
// is not changed.
const NamedField* TypeInfo::field(std::string_view name) const {
    for (const NamedField& f : named_fields)
        if (f.name == name)
            return &f;
    return nullptr;
}

std::optional<std::size_t> TypeInfo::index_of(std::string_view name) const {
    for (std::size_t i = 0; i < field_names.size(); ++i)
        if (field_names[i] == name)
            return i;
    return std::nullopt;
}

// variants and variant_names get one entry each per loop step in build_type_info, so an index
// found in one fits the other.
const VariantInfo* TypeInfo::variant(std::string_view name) const {
    auto i = variant_index(name);
    return i ? &variants[*i] : nullptr;
}

std::optional<std::size_t> TypeInfo::variant_index(std::string_view name) const {
    for (std::size_t i = 0; i < variant_names.size(); ++i)
        if (variant_names[i] == name)
            return i;
    return std::nullopt;
}

namespace {

// Keeps the path as a function to call later, but asks for the key at once.
TypeIdentity identity(const TypeOps& ops) {
    return TypeIdentity{ops.path, ops.key()};
}

// Appends to one of the two output lists, depending on named. Two unnamed fields give entries with
// index 0 and 1 and leave names untouched.
void add_fields(const FieldDesc* fields, std::size_t count, bool named, std::vector<NamedField>& out_named,
                std::vector<UnnamedField>& out_unnamed, std::vector<std::string_view>& names) {
    for (std::size_t i = 0; i < count; ++i) {
        // Only the getter is recorded: the field type's own description is not built here.
        const TypeOps& f = fields[i].ops();
        if (named) {
            out_named.push_back(NamedField{fields[i].name(), identity(f), f.info, {}});
            names.push_back(fields[i].name());
        } else {
            out_unnamed.push_back(UnnamedField{i, identity(f), f.info, {}});
        }
    }
}

} // namespace

// Kinds without a case below get just their kind and identity; the other members keep their
// defaults.
TypeInfo build_type_info(const TypeOps& ops) {
    TypeInfo info;
    info.kind = ops.kind;
    info.id = identity(ops);
    switch (ops.kind) {
    case Kind::Struct:
    case Kind::TupleStruct:
    case Kind::Tuple: {
        const auto& s = *static_cast<const StructShape*>(ops.shape);
        add_fields(s.fields, s.count, ops.kind == Kind::Struct, info.named_fields, info.unnamed_fields,
                   info.field_names);
        // Tuple elements count as generic parameters, all under the name "T": a tuple of three
        // gives three entries. A tuple struct shares this case but adds none.
        if (ops.kind == Kind::Tuple)
            for (const auto& f : info.unnamed_fields)
                info.generics.push_back({"T", f.type});
        break;
    }
    case Kind::Enum: {
        const auto& s = *static_cast<const EnumShape*>(ops.shape);
        for (std::size_t v = 0; v < s.count; ++v) {
            const VariantDesc& d = s.variants[v];
            VariantInfo vi{d.kind, d.name, {}, {}, {}, {}};
            // The variant's own kind, not the enum's, decides between named and unnamed fields.
            add_fields(d.fields, d.count, d.kind == VariantKind::Struct, vi.named_fields, vi.unnamed_fields,
                       vi.field_names);
            info.variants.push_back(std::move(vi));
            info.variant_names.push_back(d.name);
        }
        // The engine's optional value: generic over its held type.
        if (!s.values && s.count == 2 && s.variants[0].name == "None" && s.variants[1].name == "Some" &&
            s.variants[1].newtype && ops.path().ident == "optional") {
            // An enum that fails any of these checks leaves item empty, so item can be used to
            // tell an optional from other enums.
            const TypeOps& item = s.variants[1].fields[0].ops();
            info.item = identity(item);
            info.item_info = item.info;
            info.generics.push_back({"T", identity(item)});
        }
        break;
    }
    case Kind::List: {
        const auto& s = *static_cast<const ListShape*>(ops.shape);
        // item must be set before the generics entry, which dereferences it.
        info.item = identity(s.item());
        info.item_info = s.item().info;
        info.generics.push_back({"T", *info.item});
        break;
    }
    case Kind::Array: {
        const auto& s = *static_cast<const ArrayShape*>(ops.shape);
        info.item = identity(s.item());
        info.item_info = s.item().info;
        info.capacity = s.len;
        info.generics.push_back({"T", *info.item});
        break;
    }
    case Kind::Map: {
        const auto& s = *static_cast<const MapShape*>(ops.shape);
        // A map's value type goes into item, the member lists and arrays use for their elements;
        // the key type has members of its own.
        info.key_type = identity(s.key());
        info.key_info = s.key().info;
        info.item = identity(s.value());
        info.item_info = s.value().info;
        info.generics.push_back({"K", *info.key_type});
        info.generics.push_back({"V", *info.item});
        break;
    }
    default:
        break;
    }
    return info;
}

// Each call allocates another description, so a caller that wants one per type has to keep the
// pointer.
const TypeInfo* new_type_info(const TypeOps& ops) {
    return new TypeInfo(build_type_info(ops));
}

std::string describe(const TypeInfo& info) {
    std::string out(kind_name(info.kind));
    out += "(";
    out += info.type_path();
    out += ")";
    return out;
}

} // namespace engine::reflect
