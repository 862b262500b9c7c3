// The JSON reader of declared records and enumerations, walking their shape tables.

#include "engine/reflect/declare.hpp"
#include "engine/reflect/kinds_detail.hpp"

#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace engine::reflect::detail {

// Returns shape.count names in the order of the variants, so an index found among the names is
// also an index into shape.variants. Each call allocates a new block.
const std::string_view* make_json_names(const EnumShape& shape) {
    std::vector<std::string> names(shape.count);
    std::size_t text_size = 0;
    for (std::size_t i = 0; i < shape.count; ++i) {
        const VariantDesc& v = shape.variants[i];
        if (!v.json_name.empty()) {
            names[i] = std::string(v.json_name);
        } else {
            // An underscore goes before each capital except the first character, and capitals
            // become lower case: MoveTo gives move_to, while UIRoot gives u_i_root because runs of
            // capitals are not kept together.
            for (std::size_t c = 0; c < v.name.size(); ++c) {
                char ch = v.name[c];
                if (c > 0 && ch >= 'A' && ch <= 'Z')
                    names[i].push_back('_');
                names[i].push_back(ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : ch);
            }
        }
        text_size += names[i].size();
    }
    // Lives for the rest of the process, like the description cells: one block, the views first and
    // their characters after them, so the caller's pointer keeps all of it reachable.
    void* block = ::operator new(shape.count * sizeof(std::string_view) + text_size);
    // The views start the block because they need its alignment; the characters can begin at any
    // address.
    auto* views = static_cast<std::string_view*>(block);
    char* text = static_cast<char*>(block) + shape.count * sizeof(std::string_view);
    for (std::size_t i = 0; i < shape.count; ++i) {
        std::memcpy(text, names[i].data(), names[i].size());
        // The characters carry no terminating zero, so a name must be used with its length.
        new (views + i) std::string_view(text, names[i].size());
        text += names[i].size();
    }
    return views;
}

namespace {

char* at(void* base, std::size_t offset) {
    return static_cast<char*>(base) + offset;
}

// Reads elements left to right into base plus each field's offset. With three fields and an array
// of two, elements 0 and 1 are already written when index 2 is refused as a length of 2. Surplus
// elements are reported last, so a bad element takes precedence over a long array.
json::Result read_positional(const json::Value& v, std::string_view expecting, const FieldDesc* fields,
                             std::size_t count, void* base, std::string_view wrong_kind) {
    if (!v.is_array())
        return std::unexpected(json::invalid_type(v, wrong_kind));
    auto items = v.items();
    for (std::size_t i = 0; i < count; ++i) {
        if (i >= items.size())
            return std::unexpected(json::invalid_length(i, json::with_elements(expecting, count)).at(v));
        if (auto r = fields[i].json.read(items[i], at(base, fields[i].offset())); !r)
            return std::unexpected(std::move(r.error()).in_element(i));
    }
    if (items.size() > count)
        return std::unexpected(json::long_sequence(items.size(), count).at(v));
    return {};
}

} // namespace

// The target must be a live object of the type that ops describes. Structs, tuple structs and
// enums are read here; other kinds end in an error rather than stopping the program.
json::Result read_reflected(const TypeOps& ops, const json::Value& value, void* out) {
    std::string_view name = ops.path().short_path;
    switch (ops.kind) {
    case Kind::Struct: {
        const auto& s = *static_cast<const StructShape*>(ops.shape);
        // The reader gets the address of the first row's JSON part and the size of a whole row as
        // the stride, so it can step through the table without knowing FieldDesc.
        return json::read_record(value, "struct ", name, {}, &s.fields[0].json, s.count, sizeof(FieldDesc),
                                 out);
    }
    case Kind::TupleStruct: {
        const auto& s = *static_cast<const StructShape*>(ops.shape);
        // A one-field tuple struct is written as its field alone.
        if (s.count == 1)
            return s.fields[0].json.read(value, at(out, s.fields[0].offset()));
        std::string expecting = "tuple struct " + std::string(name);
        return read_positional(value, expecting, s.fields, s.count, out, expecting);
    }
    case Kind::Enum: {
        const auto& s = *static_cast<const EnumShape*>(ops.shape);
        auto tag = json::read_tag(value, s.json_names(), s.count);
        if (!tag)
            return std::unexpected(std::move(tag.error()));
        const VariantDesc& v = s.variants[tag->index];
        // A refusal inside the variant's data lies under its name, the one key of its object.
        auto in_variant = [&](json::Result r) -> json::Result {
            if (r || !tag->data)
                return r;
            return std::unexpected(std::move(r.error()).in_field(s.json_names()[tag->index]));
        };
        // Data is checked before the variant is set, so an unexpected payload leaves the target as
        // it was.
        if (v.count == 0) {
            if (auto r = json::expect_unit_data(tag->data); !r)
                return in_variant(r);
            kinds::enum_emplace(s, out, tag->index);
            return {};
        }
        if (v.kind == VariantKind::Tuple && v.count == 1) {
            // The form of the data is checked before enum_emplace replaces the current variant.
            // After that, a failing field reader leaves the target in the new variant.
            if (auto r = json::expect_newtype_data(*tag); !r)
                return in_variant(r);
            void* payload = kinds::enum_emplace(s, out, tag->index);
            return in_variant(v.fields[0].json.read(*tag->data, at(payload, v.fields[0].offset())));
        }
        if (v.kind == VariantKind::Tuple) {
            if (auto r = json::expect_tuple_data(*tag); !r)
                return in_variant(r);
            void* payload = kinds::enum_emplace(s, out, tag->index);
            // A length error names the variant in full, such as tuple variant Shape::Pair, while a
            // value that is no array is refused with the plain words tuple variant.
            std::string expecting = "tuple variant " + std::string(name) + "::" + std::string(v.name);
            return in_variant(read_positional(*tag->data, expecting, v.fields, v.count, payload, "tuple variant"));
        }
        if (auto r = json::expect_struct_data(*tag); !r)
            return in_variant(r);
        // Field offsets in a variant's rows count from its payload, not from the enum object, so
        // the pointer returned here is the base for reading.
        void* payload = kinds::enum_emplace(s, out, tag->index);
        return in_variant(json::read_record(*tag->data, "struct variant ", name, v.name, &v.fields[0].json,
                                            v.count, sizeof(FieldDesc), payload));
    }
    default:
        return std::unexpected(
            json::custom("no JSON reader for " + std::string(ops.path().type_path)).at(value));
    }
}

} // namespace engine::reflect::detail
