#pragma once
// The definition files whose loads have ended, for checks that compare what one kind of file names
// with what another defines. Included only where such a check runs.

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "engine/asset/asset_server.hpp"
#include "engine/asset/assets.hpp"

namespace duskmere::gameplay::definitions {

// A definition file whose load has ended, with the path it was read from.
template <class Index> struct SettledFile {
    std::string path;
    const Index* index = nullptr; // null when the file failed and so defines nothing
};

// The files of `files` once every one of them has loaded or failed, ordered by path; none before any
// has been requested, or while one is still loading. Read from the index store itself, so the answer
// never waits on a load handler.
template <class Index, class FileMap>
std::optional<std::vector<SettledFile<Index>>> settled_files(const FileMap& files,
                                                             const engine::asset::Assets<Index>& indexes,
                                                             const engine::asset::AssetServer& server) {
    if (files.empty())
        return std::nullopt;
    std::vector<SettledFile<Index>> out;
    for (const auto& [key, handle] : files) {
        const Index* index = indexes.get(handle.id());
        if (!index && !server.get_load_state(handle).is_failed())
            return std::nullopt;
        auto path = server.get_path(engine::asset::UntypedAssetId(handle.id()));
        out.push_back({path ? path->to_string() : key, index});
    }
    std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    return out;
}

// What the settled files of one kind define, and the ids they held but refused, for the checks of
// names that another kind of file gives.
struct KnownIds {
    std::set<std::string> defined;
    // Id to the paths of the files that held it, for ids no file defines.
    std::map<std::string, std::vector<std::string>> refused;

    // How a warning about `id`, which no file defines, ends: "whose definition in {paths} did not
    // load" when a file held it, else "which no {kind} file defines".
    std::string why_undefined(std::string_view id, std::string_view kind) const;
};

template <class Index> KnownIds known_ids(const std::vector<SettledFile<Index>>& files) {
    KnownIds known;
    for (const auto& file : files)
        if (file.index)
            for (const auto& entry : file.index->defs)
                known.defined.insert(entry.first);
    for (const auto& file : files)
        if (file.index)
            for (const std::string& id : file.index->refused)
                if (!known.defined.contains(id))
                    known.refused[id].push_back(file.path);
    return known;
}

// The ids of one index in order, for warnings that read the same from run to run.
template <class Index> std::vector<std::string> sorted_ids(const Index& index) {
    std::vector<std::string> ids;
    ids.reserve(index.defs.size());
    for (const auto& entry : index.defs)
        ids.push_back(entry.first);
    std::sort(ids.begin(), ids.end());
    return ids;
}

} // namespace duskmere::gameplay::definitions
