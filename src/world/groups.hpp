#pragma once
// Entity groups of the level: which level entities belong together, both ways, keyed by the
// level project's instance ids.
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace duskmere::world::groups {

struct EntityGroups {
    std::unordered_map<std::string, std::vector<std::string>> groups_by_member;
    std::unordered_map<std::string, std::vector<std::string>> members_by_group;

    void clear() {
        groups_by_member.clear();
        members_by_group.clear();
    }
    // A repeated link adds a repeated entry.
    void link(std::string_view member, std::string_view group) {
        groups_by_member[std::string(member)].emplace_back(group);
        members_by_group[std::string(group)].emplace_back(member);
    }
};

} // namespace duskmere::world::groups
