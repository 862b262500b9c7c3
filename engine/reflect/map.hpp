#pragma once
// Reflection of maps: std::unordered_map with reflected keys and values, and the dynamic map that
// stands for any of them. A map has no order (iteration order carries no meaning), no hash and no
// partial order; two maps are equal when they hold the same keys with equal values.
//
// Apply writes every entry of the source into the target (applying onto an existing value, or
// converting and inserting a new entry) and then removes the target's entries whose key the source
// lacks, so a successful apply leaves exactly the source's keys. Convert needs every entry to convert.

#include <iterator>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/reflect/reflect.hpp"

namespace engine::reflect {

extern const KindOps MAP_KIND;

// Entry access on any map value (kind Map); other values answer nothing.
inline std::size_t map_len(Ref r) {
    return r.ops->k->map ? r.ops->k->map->len(r) : 0;
}
inline Ref map_key_at(Ref r, std::size_t i) {
    return r.ops->k->map && i < map_len(r) ? r.ops->k->map->key_at(r, i) : Ref{};
}
inline Ref map_value_at(Ref r, std::size_t i) {
    return r.ops->k->map && i < map_len(r) ? r.ops->k->map->value_at(r, i) : Ref{};
}
inline Ref map_get(Ref r, Ref key) {
    return r.ops->k->map ? r.ops->k->map->get(r, key) : Ref{};
}
inline Mut map_get_mut(Mut r, Ref key) {
    return r.ops->k->map ? r.ops->k->map->get_mut(r, key) : Mut{};
}
inline bool map_insert(Mut r, Ref key, Ref value) {
    return r.ops->k->map && r.ops->k->map->insert(r, key, value);
}
inline bool map_remove(Mut r, Ref key) {
    return r.ops->k->map && r.ops->k->map->remove(r, key);
}

// A type-erased map: entries of boxed keys and values, keys compared by reflected equality.
class DynamicMap {
  public:
    // Accepts only a map description; anything else is a programming error that stops the program.
    void set_represented_type(const TypeInfo* info);
    const TypeInfo* represented_type() const { return represented_; }

    // Adds an entry, or replaces the value of an equal key.
    void insert_boxed(Box key, Box value);
    template <class K, class V> void insert(K key, V value) {
        insert_boxed(make_box(std::move(key)), make_box(std::move(value)));
    }
    std::size_t len() const { return entries_.size(); }
    Ref key_at(std::size_t i) const { return entries_[i].first.ref(); }
    Ref value_at(std::size_t i) const { return entries_[i].second.ref(); }
    Mut value_at_mut(std::size_t i) { return entries_[i].second.mut(); }
    std::optional<std::size_t> find(Ref key) const;
    bool remove(Ref key);

  private:
    const TypeInfo* represented_ = nullptr;
    std::vector<std::pair<Box, Box>> entries_;
};

const TypeOps& duskmere_reflect_ops(Tag<DynamicMap>);

namespace detail {

template <class M> const TypePath& map_path() {
    static const ComposedPath& p = *new ComposedPath(
        "std", "unordered_map", {&ops_of<typename M::key_type>(), &ops_of<typename M::mapped_type>()});
    return p.view;
}
template <class M> std::size_t map_len(const void* m) {
    return static_cast<const M*>(m)->size();
}
template <class M> std::pair<const void*, void*> map_entry_at(void* m, std::size_t i) {
    auto it = std::next(static_cast<M*>(m)->begin(), static_cast<std::ptrdiff_t>(i));
    return {&it->first, &it->second};
}
template <class M> void* map_find(void* m, const void* key) {
    auto* map = static_cast<M*>(m);
    auto it = map->find(*static_cast<const typename M::key_type*>(key));
    return it == map->end() ? nullptr : &it->second;
}
template <class M> void* map_emplace(void* m, const void* key) {
    return &(*static_cast<M*>(m))[*static_cast<const typename M::key_type*>(key)];
}
template <class M> void map_erase(void* m, const void* key) {
    static_cast<M*>(m)->erase(*static_cast<const typename M::key_type*>(key));
}
template <class M> void map_clear(void* m) {
    static_cast<M*>(m)->clear();
}

} // namespace detail

template <class K, class V, class H, class E>
const TypeOps& duskmere_reflect_ops(Tag<std::unordered_map<K, V, H, E>>) {
    using M = std::unordered_map<K, V, H, E>;
    static constexpr MapShape shape{&ops_of<K>,
                                    &ops_of<V>,
                                    &detail::map_len<M>,
                                    &detail::map_entry_at<M>,
                                    &detail::map_find<M>,
                                    &detail::map_emplace<M>,
                                    &detail::map_erase<M>,
                                    &detail::map_clear<M>};
    static constexpr TypeOps ops = detail::make_ops<M, Kind::Map>(&detail::map_path<M>, &shape, &MAP_KIND);
    return ops;
}

} // namespace engine::reflect
