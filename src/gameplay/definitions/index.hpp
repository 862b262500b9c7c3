#pragma once
// Definition files (abilities, statuses, items) all load alike: a file holds one definition or an
// array of them; each becomes a labelled sub-asset named by its id, gathered in a per-file index
// asset; a load handler copies the index's id-to-handle pairs into the id map of `AssetHandles`.
// The pieces here are generic over the definition and index types; each subsystem names its own
// loader and handler around them.

#include <algorithm>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <variant>
#include <vector>

#include "engine/asset/assets.hpp"
#include "engine/asset/events.hpp"
#include "engine/asset/loader.hpp"
#include "engine/ecs/system.hpp"
#include "engine/json/read.hpp"
#include "src/gameplay/definitions/set.hpp"

namespace duskmere::gameplay::definitions {

// Why a definition file failed to load: its bytes could not be read (Io) or they are not one JSON
// value fitting the definition set (Json). The inner text is passed on unchanged.
struct DefinitionLoaderError {
    enum class Kind : std::uint8_t { Io, Json };
    Kind kind = Kind::Io;
    std::string io;           // Io: the read error's text
    engine::json::Error json; // Json: the reader's error, with its position when it has one

    static DefinitionLoaderError from_io(std::string text) { return {Kind::Io, std::move(text), {}}; }
    static DefinitionLoaderError from_json(engine::json::Error error) {
        return {Kind::Json, {}, std::move(error)};
    }

    // The wrapped error's text, adding no words of its own.
    std::string message() const { return kind == Kind::Io ? io : json.to_string(); }
    // The variant name with the wrapped error in parentheses: Io("...") or Json(...).
    std::string debug() const;

    friend bool operator==(const DefinitionLoaderError&, const DefinitionLoaderError&) = default;
};

template <class Def> using DefinitionHandles = std::unordered_map<std::string, engine::asset::Handle<Def>>;

// How a file's top-level value holds its definitions. An object is one definition, and so is an
// array of plain values (the array form of a record, which starts with its id). An empty array, or
// one whose first element is an object or an array, is a list; so is one that starts with a plain
// value other than a text, since no id is written that way: a stray value at the head of a list
// then costs only itself. An array that starts with a text and holds objects or arrays may be
// either; read_definitions decides by reading it. None when the value can hold no definition at all
// (text, a number, a boolean, null).
enum class DefinitionLayout : std::uint8_t { None, One, List, OneOrList };
DefinitionLayout definition_layout(const engine::json::Value& root);
// Whether `value` is an object or an array, the shapes a definition is written in.
inline bool is_structured(const engine::json::Value& value) {
    return value.is_object() || value.is_array();
}
// The id that an unreadable definition gives as text, or empty.
std::string written_id(const engine::json::Value& def);
// The refusal of a definition whose id is empty: such a definition cannot be labelled.
engine::json::Error empty_id(const engine::json::Value& def);

// Reads `value` as one definition of `set`, or notes why it is left out.
template <class Def>
void read_definition(DefinitionSet<Def>& set, std::size_t position, const engine::json::Value& value) {
    auto def = engine::json::read<Def>(value);
    if (!def)
        set.skipped.push_back({position, written_id(value), std::move(def.error())});
    else if (def->id.empty())
        set.skipped.push_back({position, {}, empty_id(value)});
    else
        set.defs.push_back(std::move(*def));
}

// Reads each element of a list as one definition of `set`, by its place in the list.
template <class Def>
void read_each_definition(DefinitionSet<Def>& set, std::span<const engine::json::Value> items) {
    for (std::size_t position = 0; position < items.size(); ++position)
        read_definition(set, position, items[position]);
}

// Reads each definition of a file on its own, so that a fault in one costs only that one. A
// top-level value that can hold no definition fails the whole file with "data did not match any
// variant of untagged enum {set_name}".
template <class Def>
std::expected<DefinitionSet<Def>, engine::json::Error> read_definitions(const engine::json::Value& root,
                                                                        std::string_view set_name) {
    const DefinitionLayout layout = definition_layout(root);
    if (layout == DefinitionLayout::None)
        return std::unexpected(engine::json::untagged_mismatch(set_name));
    DefinitionSet<Def> set;
    if (layout == DefinitionLayout::One) {
        read_definition(set, 0, root);
        return set;
    }
    auto items = root.items();
    if (layout == DefinitionLayout::List) {
        read_each_definition(set, items);
        return set;
    }
    // A text at the head is either the id of one definition written as an array or a stray value
    // before a list. The reading that keeps a definition wins, one definition first. When neither
    // keeps any, an array whose later elements are all objects or arrays is a list, each of whose
    // entries says what is wrong with it; otherwise the one definition's own refusal is the more
    // telling.
    read_definition(set, 0, root);
    if (!set.defs.empty())
        return set;
    DefinitionSet<Def> list;
    read_each_definition(list, items);
    if (!list.defs.empty() || std::ranges::all_of(items.subspan(1), is_structured))
        return list;
    return set;
}

// Parses `text` as one JSON value and reads its definitions; the file fails whole only when it is
// not JSON or holds no definition at all (see read_definitions).
template <class Def>
std::expected<DefinitionSet<Def>, DefinitionLoaderError> read_definition_set(std::string_view text,
                                                                              std::string_view set_name) {
    auto doc = engine::json::parse(text);
    if (!doc)
        return std::unexpected(DefinitionLoaderError::from_json(std::move(doc.error())));
    auto set = read_definitions<Def>(doc->root(), set_name);
    if (!set)
        return std::unexpected(DefinitionLoaderError::from_json(std::move(set.error())));
    return std::move(*set);
}

// Warns that `skipped` of `file` is left out, naming its position, id, field and line.
void warn_skipped(const engine::asset::AssetPath& file, const SkippedDefinition& skipped);

// Warns that `file` defines `id` twice: only the later definition is kept.
void warn_duplicate_id(const engine::asset::AssetPath& file, std::string_view id);

// An index that keeps the ids its file held but could not read, so that a check naming one can say
// its definition did not load rather than that no file defines it.
template <class Index>
concept KeepsRefusedIds = requires(Index& index, std::string id) {
    index.refused.insert(std::move(id));
};

// The body of a definition loader: reads the file, adds each definition as a sub-asset labelled with
// its `id` and fills the index's `defs`. A later definition of the same id replaces the earlier one,
// with a warning. A definition that cannot be read, or whose empty id cannot be a label, is left out
// alone, with a warning; an index that keeps refused ids notes the ids of those left out that no
// other definition of the file gives.
template <class Def, class Index>
std::expected<Index, DefinitionLoaderError> load_definition_index(engine::asset::Reader& reader,
                                                                  engine::asset::LoadContext& context,
                                                                  std::string_view set_name) {
    auto bytes = reader.read_all();
    if (!bytes)
        return std::unexpected(DefinitionLoaderError::from_io(std::move(bytes.error())));
    auto set = read_definition_set<Def>(bytes->text(), set_name);
    if (!set)
        return std::unexpected(std::move(set.error()));
    for (const SkippedDefinition& skipped : set->skipped)
        warn_skipped(context.path(), skipped);
    Index index;
    for (Def& def : set->defs) {
        std::string id = def.id;
        if (index.defs.contains(id))
            warn_duplicate_id(context.path(), id);
        auto handle = context.add_labeled_asset(id, std::move(def));
        index.defs.insert_or_assign(std::move(id), std::move(handle));
    }
    if constexpr (KeepsRefusedIds<Index>)
        for (const SkippedDefinition& skipped : set->skipped)
            if (!skipped.id.empty() && !index.defs.contains(skipped.id))
                index.refused.insert(skipped.id);
    return index;
}

// The body of a definition load handler. Added, modified and loaded indexes copy their pairs into
// `defs`; a removed index that the store still holds (the engine never sends that) would drop its
// file key and ids. Ids that a file no longer holds after a reload keep their entries.
template <class Def, class Index, class FileMap, class DefMap>
void copy_definition_handles(engine::ecs::MessageReader<engine::asset::AssetEvent<Index>>& events,
                             const engine::asset::Assets<Index>& indexes, FileMap& files, DefMap& defs) {
    using engine::asset::AssetEventKind;
    std::vector<std::string> stale_files;
    std::vector<std::string> stale_ids;
    events.for_each([&](const engine::asset::AssetEvent<Index>& event) {
        const Index* index = indexes.get(event.id);
        switch (event.kind) {
        case AssetEventKind::Added:
        case AssetEventKind::Modified:
        case AssetEventKind::LoadedWithDependencies:
            if (index)
                for (const auto& [id, handle] : index->defs)
                    defs.insert_or_assign(id, handle);
            break;
        case AssetEventKind::Removed:
            if (!index)
                break;
            for (const auto& [key, handle] : files) {
                if (!(handle == event.id))
                    continue;
                for (const auto& entry : index->defs)
                    stale_ids.push_back(entry.first);
                stale_files.push_back(key);
            }
            break;
        case AssetEventKind::Unused:
            break;
        }
    });
    for (const auto& key : stale_files)
        files.erase(key);
    for (const auto& id : stale_ids)
        defs.erase(id);
}

} // namespace duskmere::gameplay::definitions
