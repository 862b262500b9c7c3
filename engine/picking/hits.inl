#pragma once

#include <algorithm>

namespace engine::picking {

template <class PickableOf>
std::vector<std::pair<Entity, HitData>> resolve_hover(std::vector<const PointerHits*> hits, PickableOf&& pickable_of,
                                                      bool& blocked) {
    struct Candidate {
        float order;
        float depth;
        std::size_t seq;
        Entity entity;
        HitData hit;
    };
    std::vector<Candidate> all;
    std::size_t seq = 0;
    for (const PointerHits* h : hits)
        for (const auto& [e, data] : h->picks) all.push_back({h->order, data.depth, seq++, e, data});
    std::stable_sort(all.begin(), all.end(), [](const Candidate& a, const Candidate& b) {
        if (a.order != b.order) return a.order > b.order;
        return a.depth > b.depth;
    });
    std::vector<std::pair<Entity, HitData>> out;
    blocked = false;
    for (const Candidate& c : all) {
        if (std::any_of(out.begin(), out.end(), [&](const auto& p) { return p.first == c.entity; })) continue;
        const Pickable p = pickable_of(c.entity);
        if (p.is_hoverable) out.emplace_back(c.entity, c.hit);
        if (p.should_block_lower) {
            blocked = true;
            break;
        }
    }
    return out;
}

} // namespace engine::picking
