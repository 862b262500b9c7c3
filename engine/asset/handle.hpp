#pragma once
// Handles. A strong handle keeps its asset alive: when the last strong handle of an asset goes,
// the asset is reported unused and removed from its store. A weak handle is only the id.
// Handles compare and hash by id, so a weak copy finds the same entry as its strong original.
#include "engine/asset/detail/provider.hpp"

#include <memory>
#include <optional>

namespace engine::asset {

class UntypedHandle;

template <class T>
class Handle {
public:
    Handle() = default;  // a weak handle to no asset
    static Handle weak(AssetId<T> id) {
        Handle h;
        h.id_ = id;
        return h;
    }
    explicit Handle(std::shared_ptr<const detail::StrongHandle> strong)
        : strong_(std::move(strong)), id_{strong_ ? strong_->id.index : AssetIndex{}} {}

    AssetId<T> id() const { return id_; }
    bool is_strong() const { return strong_ != nullptr; }
    bool is_weak() const { return strong_ == nullptr; }
    Handle clone_weak() const { return weak(id_); }
    // The path the asset was requested under, when it came from a file.
    const AssetPath* path() const { return strong_ && strong_->path ? &*strong_->path : nullptr; }
    UntypedHandle untyped() const;

    operator AssetId<T>() const { return id_; }
    friend bool operator==(const Handle& a, const Handle& b) { return a.id_ == b.id_; }
    friend bool operator==(const Handle& a, AssetId<T> b) { return a.id_ == b; }

private:
    friend class UntypedHandle;
    std::shared_ptr<const detail::StrongHandle> strong_;
    AssetId<T> id_;
};

class UntypedHandle {
public:
    UntypedHandle() = default;
    explicit UntypedHandle(std::shared_ptr<const detail::StrongHandle> strong)
        : strong_(std::move(strong)), id_(strong_ ? strong_->id : UntypedAssetId{}) {}
    static UntypedHandle weak(UntypedAssetId id) {
        UntypedHandle h;
        h.id_ = id;
        return h;
    }

    UntypedAssetId id() const { return id_; }
    TypeKey type() const { return id_.type; }
    bool is_strong() const { return strong_ != nullptr; }
    const AssetPath* path() const { return strong_ && strong_->path ? &*strong_->path : nullptr; }
    template <class T>
    std::optional<Handle<T>> typed() const {
        if (!id_.is<T>()) return std::nullopt;
        if (strong_) return Handle<T>(strong_);
        return Handle<T>::weak(id_.typed<T>());
    }
    friend bool operator==(const UntypedHandle& a, const UntypedHandle& b) { return a.id_ == b.id_; }

private:
    std::shared_ptr<const detail::StrongHandle> strong_;
    UntypedAssetId id_;
};

template <class T>
UntypedHandle Handle<T>::untyped() const {
    if (strong_) return UntypedHandle(strong_);
    return UntypedHandle::weak(UntypedAssetId(id_));
}

} // namespace engine::asset

template <class T>
struct std::hash<engine::asset::Handle<T>> {
    std::size_t operator()(const engine::asset::Handle<T>& h) const noexcept {
        return std::hash<engine::asset::AssetId<T>>{}(h.id());
    }
};
template <>
struct std::hash<engine::asset::UntypedHandle> {
    std::size_t operator()(const engine::asset::UntypedHandle& h) const noexcept {
        return std::hash<engine::asset::UntypedAssetId>{}(h.id());
    }
};
