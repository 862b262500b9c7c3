/*
 * Collects declared types and files them for lookup by key, full path and short path.
 * AutoRegistration constructors push nodes onto one atomic list; register_all_types walks it and
 * passes the nodes to register_type, which stores a registration and then recurses through the
 * type's shape. by_key_ owns the registrations, while order_ and the path maps hold plain pointers
 * to them, so removing an entry from by_key_ alone would leave those dangling.
 */
#include "engine/reflect/registry.hpp"

#include <atomic>

namespace engine::reflect {

namespace {
// Constant-initialised, so the head is valid before any constructor in another translation unit
// pushes onto it, whatever order those run in.
constinit std::atomic<const AutoRegistration*> registration_head{nullptr};
}

AutoRegistration::AutoRegistration(OpsFn fn) noexcept : ops(fn) {
    const AutoRegistration* head = registration_head.load(std::memory_order_relaxed);
    // A failed exchange reloads head, so next is set again on each attempt. The release store
    // pairs with the acquire load in auto_registrations: a reader that sees this node also sees
    // its ops and next.
    do {
        next = head;
    } while (!registration_head.compare_exchange_weak(head, this, std::memory_order_release,
                                                      std::memory_order_relaxed));
}

const AutoRegistration* auto_registrations() {
    return registration_head.load(std::memory_order_acquire);
}

TypeRegistration registration_of(const TypeOps& ops) {
    TypeRegistration r(ops, ops.info());
    r.insert(ReflectFromPtr{ops.key(), &ops});
    r.insert(ReflectFromReflect{&ops});
    return r;
}

const TypeRegistration* TypeRegistry::get(TypeKey key) const {
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : it->second.get();
}

TypeRegistration* TypeRegistry::get_mut(TypeKey key) {
    auto it = by_key_.find(key);
    return it == by_key_.end() ? nullptr : it->second.get();
}

const TypeRegistration* TypeRegistry::get_with_type_path(std::string_view path) const {
    auto it = by_path_.find(std::string(path));
    return it == by_path_.end() ? nullptr : it->second;
}

const TypeRegistration* TypeRegistry::get_with_short_type_path(std::string_view short_path) const {
    auto it = by_short_path_.find(std::string(short_path));
    return it == by_short_path_.end() ? nullptr : it->second;
}

bool TypeRegistry::register_type(const TypeOps& ops) {
    // Refused before any map is touched; registration_of calls ops.info, so it must not be null
    // there.
    if (ops.dynamic || !ops.info)
        return false;
    if (contains(ops.key()))
        return false;
    auto reg = std::make_unique<TypeRegistration>(registration_of(ops));
    // The registration lives on the heap, so this pointer survives the move into by_key_ and later
    // rehashing.
    TypeRegistration* raw = reg.get();
    by_key_.emplace(ops.key(), std::move(reg));
    order_.push_back(raw);
    by_path_.emplace(std::string(raw->type_path()), raw);
    std::string short_path(raw->short_type_path());
    // Once two types have clashed, the map no longer has their short path. Without this check a
    // third type of that name would insert cleanly and be found as if it were unique.
    if (ambiguous_.count(short_path) == 0) {
        auto [it, fresh] = by_short_path_.emplace(short_path, raw);
        if (!fresh) {
            // Two types share the short path: neither may be found by it.
            by_short_path_.erase(it);
            ambiguous_.insert(short_path);
        }
    }
    // Inserted before its dependencies, so a type that holds itself (through a list) ends the walk.
    register_dependencies(ops);
    return true;
}

void TypeRegistry::register_dependencies(const TypeOps& ops) {
    auto fields = [&](const FieldDesc* f, std::size_t n) {
        for (std::size_t i = 0; i < n; ++i)
            register_type(f[i].ops());
    };
    // The kind decides what ops.shape points to, so each cast must match its case. Kinds without a
    // case add no dependencies.
    switch (ops.kind) {
    case Kind::Struct:
    case Kind::TupleStruct:
    case Kind::Tuple: {
        const auto& s = *static_cast<const StructShape*>(ops.shape);
        fields(s.fields, s.count);
        break;
    }
    case Kind::Enum: {
        const auto& s = *static_cast<const EnumShape*>(ops.shape);
        for (std::size_t v = 0; v < s.count; ++v)
            fields(s.variants[v].fields, s.variants[v].count);
        break;
    }
    case Kind::List:
        register_type(static_cast<const ListShape*>(ops.shape)->item());
        break;
    case Kind::Array:
        register_type(static_cast<const ArrayShape*>(ops.shape)->item());
        break;
    case Kind::Map:
        register_type(static_cast<const MapShape*>(ops.shape)->key());
        register_type(static_cast<const MapShape*>(ops.shape)->value());
        break;
    default:
        break;
    }
}

void register_all_types(TypeRegistry& registry) {
    // The list holds the latest push first; register in the order the declarations were linked.
    std::vector<const AutoRegistration*> nodes;
    for (const AutoRegistration* n = auto_registrations(); n; n = n->next)
        nodes.push_back(n);
    // A type already pulled in as a dependency of an earlier one is skipped by register_type, so
    // overlaps do no harm.
    for (auto it = nodes.rbegin(); it != nodes.rend(); ++it)
        registry.register_type((*it)->ops());
}

} // namespace engine::reflect
