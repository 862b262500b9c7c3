#pragma once
// The type registry: registrations keyed by type key, each holding the type's description and its
// type data. Registering a type registers the types its description refers to.

#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/reflect/reflect.hpp"
#include "engine/reflect/registry_node.hpp"

namespace engine::reflect {

// Type data: the reflected view of a value given its address (shared and mutable alike).
struct ReflectFromPtr {
    TypeKey key;
    const TypeOps* ops;
    Ref from_ptr(const void* p) const { return {p, ops}; }
    Mut from_ptr_mut(void* p) const { return {p, ops}; }
};

// Type data: builds a boxed value of the type from any reflected value, or an empty box.
struct ReflectFromReflect {
    const TypeOps* ops;
    Box from_reflect(Ref source) const { return from_reflect_boxed(*ops, source); }
};

namespace detail {
template <class D> inline const char type_data_anchor = 0;
}

class TypeRegistration {
  public:
    TypeRegistration(const TypeOps& ops, const TypeInfo& info) : ops_(&ops), info_(&info) {}

    TypeKey key() const { return ops_->key(); }
    const TypeInfo& type_info() const { return *info_; }
    const TypeOps& ops() const { return *ops_; }
    std::string_view type_path() const { return ops_->path().type_path; }
    std::string_view short_type_path() const { return ops_->path().short_path; }

    template <class D> void insert(D data) {
        const void* kind = &detail::type_data_anchor<D>;
        for (auto& entry : data_) {
            if (entry.kind == kind) {
                entry.value = std::make_shared<D>(std::move(data));
                return;
            }
        }
        data_.push_back({kind, std::make_shared<D>(std::move(data))});
    }
    template <class D> const D* data() const {
        const void* kind = &detail::type_data_anchor<D>;
        for (const auto& entry : data_)
            if (entry.kind == kind)
                return static_cast<const D*>(entry.value.get());
        return nullptr;
    }
    std::size_t data_len() const { return data_.size(); }

  private:
    struct Entry {
        const void* kind;
        std::shared_ptr<void> value;
    };
    const TypeOps* ops_;
    const TypeInfo* info_;
    std::vector<Entry> data_;
};

// A registration holding the type's description (built here if nobody asked before), the
// pointer-view entry and the build-from-reflected entry.
TypeRegistration registration_of(const TypeOps& ops);

class TypeRegistry {
  public:
    TypeRegistry() = default;
    TypeRegistry(TypeRegistry&&) = default;
    TypeRegistry& operator=(TypeRegistry&&) = default;

    // Registers the type and, after it, the types its description refers to. Returns false when the
    // type was already registered (nothing happens then).
    bool register_type(const TypeOps& ops);
    template <class T> bool register_type() { return register_type(ops_of<T>()); }

    bool contains(TypeKey key) const { return by_key_.count(key) != 0; }
    const TypeRegistration* get(TypeKey key) const;
    TypeRegistration* get_mut(TypeKey key);
    template <class T> const TypeRegistration* get() const { return get(type_key<T>()); }
    const TypeRegistration* get_with_type_path(std::string_view path) const;
    // Empty when no type, or more than one, has that short path.
    const TypeRegistration* get_with_short_type_path(std::string_view short_path) const;
    bool is_ambiguous(std::string_view short_path) const {
        return ambiguous_.count(std::string(short_path)) != 0;
    }

    template <class D> const D* get_type_data(TypeKey key) const {
        const TypeRegistration* r = get(key);
        return r ? r->data<D>() : nullptr;
    }

    std::size_t size() const { return order_.size(); }
    // In registration order.
    const std::vector<TypeRegistration*>& registrations() const { return order_; }

  private:
    void register_dependencies(const TypeOps& ops);

    std::unordered_map<TypeKey, std::unique_ptr<TypeRegistration>, TypeKeyHash> by_key_;
    std::vector<TypeRegistration*> order_;
    std::unordered_map<std::string, TypeRegistration*> by_path_;
    std::unordered_map<std::string, TypeRegistration*> by_short_path_;
    std::unordered_set<std::string> ambiguous_;
};

// Registers every type of the automatic registration list (every declared type linked into the
// program), with their dependencies. The App calls this when it builds its registry resource.
void register_all_types(TypeRegistry& registry);

} // namespace engine::reflect
