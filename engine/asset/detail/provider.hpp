#pragma once
// Shared bookkeeping of one asset type: id allocation, the strong-handle registry and the queue
// of changes waiting to be applied to the type's store on the main thread. Handles may be
// created and dropped on any thread; the store drains the queue at the frame's publish point.
#include "engine/asset/asset_path.hpp"
#include "engine/asset/ids.hpp"
#include "engine/asset/load_state.hpp"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace engine::asset::detail {

struct ErasedAsset {
    virtual ~ErasedAsset() = default;
};

template <class T>
struct AssetBox final : ErasedAsset {
    explicit AssetBox(T&& v) : value(std::move(v)) {}
    T value;
};

// One change for a store, applied in queue order.
struct StoreOp {
    enum class Kind { Insert, LoadedWithDependencies, Failed, Dropped };
    Kind kind = Kind::Insert;
    AssetIndex index;
    std::unique_ptr<ErasedAsset> value;             // Insert
    std::optional<AssetPath> path;                  // Insert (orders the store), Failed
    std::shared_ptr<const AssetLoadError> error;    // Failed
};

class AssetProvider;

struct StrongHandle {
    StrongHandle(UntypedAssetId id_, std::optional<AssetPath> path_, std::shared_ptr<AssetProvider> provider_,
                 bool server_tracked_)
        : id(id_), path(std::move(path_)), provider(std::move(provider_)), server_tracked(server_tracked_) {}
    StrongHandle(const StrongHandle&) = delete;
    StrongHandle& operator=(const StrongHandle&) = delete;
    ~StrongHandle();

    UntypedAssetId id;
    std::optional<AssetPath> path;
    std::shared_ptr<AssetProvider> provider;
    bool server_tracked;  // the server keeps a record for this id and must hear of the drop
};

class AssetProvider : public std::enable_shared_from_this<AssetProvider> {
public:
    explicit AssetProvider(TypeKey type) : type_(type) {}
    TypeKey type() const { return type_; }

    // A fresh id with its first strong handle.
    std::shared_ptr<StrongHandle> create_handle(std::optional<AssetPath> path, bool server_tracked);
    // The live strong handle of an id, or null once the last one was dropped.
    std::shared_ptr<StrongHandle> strong_handle(AssetIndex index) const;
    // Allocated and not yet released.
    bool is_current(AssetIndex index) const;

    void push(StoreOp op);
    std::vector<StoreOp> take_ops();
    std::vector<AssetIndex> take_server_drops();
    // Frees the id for reuse under a new generation. Called by the store after it has handled
    // the drop.
    void release(AssetIndex index);

    void on_dropped(AssetIndex index, bool server_tracked);

    // Called when the type's store goes away: later changes are discarded instead of queued, so
    // queued assets holding handles of this type cannot keep the provider alive in a cycle.
    std::vector<StoreOp> close();

private:
    struct Slot {
        std::uint32_t generation = 0;
        bool live = false;
        std::weak_ptr<StrongHandle> handle;
    };
    TypeKey type_;
    mutable std::mutex mutex_;
    std::vector<Slot> slots_;
    std::vector<std::uint32_t> free_;
    std::vector<StoreOp> ops_;
    std::vector<AssetIndex> server_drops_;
    bool closed_ = false;
};

} // namespace engine::asset::detail
