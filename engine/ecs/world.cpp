/*
 * Stores entities as rows of tables, one table per distinct set of dense components, with sparse
 * components kept in sets beside them. Adding or removing a dense component moves the row to
 * another table, and metas_ records the table, row and generation that make an Entity handle
 * valid. Removals and despawns run hooks and observers while the data is still in place, then take
 * it out. Work that these queue collects in deferred_ and is run by flush. The rest builds on
 * that: relationship records, one-shot systems and walks over the parent hierarchy.
 */
#include "engine/ecs/ecs.hpp"
#include "engine/log/log.hpp"

#include <cxxabi.h>
#include <dlfcn.h>
#if defined(__linux__)
#include <sys/mman.h>
#endif

#include <algorithm>
#include <atomic>
#include <cstring>
#include <deque>

namespace engine::ecs {

namespace {
constexpr std::string_view kTarget = "engine::ecs";
}

// The counter is a function-local static, so it is ready on first use even when called while other
// static objects are still being built. Being atomic, it gives concurrent callers different
// numbers.
std::uint32_t next_type_index() {
    static std::atomic<std::uint32_t> next{1}; // 0 stays unassigned
    return next++;
}

// Cuts the namespace qualifiers off the outermost name and leaves template arguments as they are.
// For "a::b::Box<c::D>" start moves to 3, then to 6, and the "::" inside the angle brackets is
// skipped because depth is 1, which gives "Box<c::D>". The result is a view into full, so the text
// behind it must outlive it.
std::string_view short_type_name(std::string_view full) {
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < full.size(); ++i) {
        char c = full[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0 && c == ':' && i + 1 < full.size() && full[i + 1] == ':') start = i + 2;
    }
    return full.substr(start);
}

// ---------------------------------------------------------------- columns

namespace {
constexpr std::size_t kCacheLine = 64;
// Rounds n up to a multiple of to: 100 with 64 gives 163 / 64 * 64 = 128, while 128 stays 128 and
// 0 stays 0.
std::size_t round_up(std::size_t n, std::size_t to) { return (n + to - 1) / to * to; }
// At least a cache line, more when the component type itself asks for it. Allocation, growth and
// release all take the alignment from here, because aligned delete must get the value that new was
// given.
std::size_t column_alignment(const ColumnOps& ops) { return std::max<std::size_t>(kCacheLine, ops.align); }
} // namespace

namespace detail {
namespace {
constexpr std::size_t kHugePage = std::size_t(2) << 20;
}

// Blocks of 2 MiB and up are aligned to, and padded to, whole huge pages so the kernel can back
// them that way: 3 MiB takes 4 MiB. The size returned to free_array must be the one requested
// here, not the padded one.
void* allocate_array(std::size_t bytes, std::size_t align) {
    if (bytes < kHugePage) return ::operator new(bytes, std::align_val_t{std::max(align, alignof(std::max_align_t))});
    const std::size_t rounded = round_up(bytes, kHugePage);
    void* p = ::operator new(rounded, std::align_val_t{kHugePage});
#if defined(__linux__)
    ::madvise(p, rounded, MADV_HUGEPAGE); // advice only: without huge pages it still works
#endif
    return p;
}

// Repeats the choice made in allocate_array from the same bytes and align, so both must match the
// original call. A different size could pick the other branch and pass the wrong alignment to
// delete.
void free_array(void* p, std::size_t bytes, std::size_t align) {
    if (!p) return;
    if (bytes < kHugePage)
        ::operator delete(p, std::align_val_t{std::max(align, alignof(std::max_align_t))});
    else
        ::operator delete(p, std::align_val_t{kHugePage});
}
} // namespace detail

namespace {
// One block holds the values, then the added ticks, then the changed ticks, each part padded to 64
// bytes. With capacity 8, 12-byte values and 4-byte ticks that is 96 padded to 128, plus 2 * 64,
// so 256 bytes, with the ticks starting at 128.
std::size_t column_bytes(const ColumnOps& ops, std::uint32_t capacity, std::size_t* ticks_offset = nullptr) {
    const std::size_t values_bytes = round_up(std::size_t(capacity) * ops.size, kCacheLine);
    const std::size_t ticks_bytes = round_up(std::size_t(capacity) * sizeof(Tick), kCacheLine);
    if (ticks_offset) *ticks_offset = values_bytes;
    return values_bytes + 2 * ticks_bytes;
}
} // namespace

// The size of the block is not stored but worked out again from capacity_, so capacity_ must still
// describe the block that data_ points to. Trivial types skip the destroy call.
Column::~Column() {
    if (!data_) return;
    if (!ops_->trivial) ops_->destroy(data_, size_);
    detail::free_array(data_, column_bytes(*ops_, capacity_), column_alignment(*ops_));
}

// Takes the largest of the request, twice the old capacity and 8: an empty column goes to 8, then
// 16, while a request for 20 from 8 gives 20. Doubling keeps repeated appends cheap. Pointers into
// the old block are invalid afterwards.
void Column::grow(std::uint32_t at_least) {
    const std::uint32_t cap = std::max<std::uint32_t>({at_least, capacity_ * 2, 8u});
    const std::size_t align = column_alignment(*ops_);
    std::size_t values_bytes = 0;
    const std::size_t bytes = column_bytes(*ops_, cap, &values_bytes);
    // What remains after the values is two equal tick areas, so half of it is the offset from
    // added to changed.
    const std::size_t ticks_bytes = (bytes - values_bytes) / 2;
    auto* block = static_cast<std::byte*>(detail::allocate_array(bytes, align));
    auto* added = reinterpret_cast<Tick*>(block + values_bytes);
    auto* changed = reinterpret_cast<Tick*>(block + values_bytes + ticks_bytes);
    // The old block is released without a destroy call, so relocate must leave no live values
    // behind in it. Only the first size_ entries of values and ticks are carried over.
    if (data_) {
        if (ops_->trivial)
            std::memcpy(block, data_, std::size_t(size_) * ops_->size);
        else
            ops_->relocate(block, data_, size_);
        std::memcpy(added, added_, std::size_t(size_) * sizeof(Tick));
        std::memcpy(changed, changed_, std::size_t(size_) * sizeof(Tick));
        // capacity_ still holds the old value here, and that gives the size of the old block.
        // Setting the new capacity before this line would free it with the wrong size.
        detail::free_array(data_, column_bytes(*ops_, capacity_), align);
    }
    data_ = block;
    added_ = added;
    changed_ = changed;
    capacity_ = cap;
}

// ---------------------------------------------------------------- tables

bool Table::has(std::uint32_t component) const {
    // Relies on components being sorted, which table_with and table_without preserve when they
    // derive a new set.
    return std::binary_search(components.begin(), components.end(), component);
}

// columns runs parallel to components, so the position found in the sorted id list is also the
// position of the column. Returns null when the table lacks the component.
Column* Table::column(std::uint32_t component) const {
    auto it = std::lower_bound(components.begin(), components.end(), component);
    if (it == components.end() || *it != component) return nullptr;
    return columns[std::size_t(it - components.begin())].get();
}

// The id list itself is the lookup key, so it must be sorted and free of duplicates: {1, 2} and
// {2, 1} would otherwise become two tables. Every id also needs its entry in infos_ beforehand, as
// the column is built from it. The table's id is its index in tables_.
TableId World::table_for(std::vector<std::uint32_t> components) {
    if (auto it = table_ids_.find(components); it != table_ids_.end()) return it->second;
    auto table = std::make_unique<Table>();
    const TableId id = TableId(tables_.size());
    table->id = id;
    const std::uint32_t disabled = type_index<Disabled>();
    for (std::size_t slot = 0; slot < components.size(); ++slot) {
        const std::uint32_t c = components[slot];
        table->columns.push_back(infos_[c]->make_column());
        table->removed.push_back(&removed_components(c));
        // columns_[component][table] gives direct access to a column without searching the table.
        // The inner list is extended no further than the newest table that has the component, so
        // readers check its size as well as testing for null.
        if (c >= columns_.size()) columns_.resize(std::size_t(c) + 1);
        auto& by_table = columns_[c];
        if (by_table.size() <= id) by_table.resize(std::size_t(id) + 1, nullptr);
        by_table[id] = table->columns.back().get();
        if (c == disabled) table->disabled = true;
        const auto& info = *infos_[c];
        // One hook on one component is enough to mark the whole table. The flag is worked out from
        // the hooks present at this moment.
        if (info.on_add || info.on_insert || info.on_replace || info.on_remove || info.on_despawn ||
            info.link_on_insert || info.link_on_replace || info.link_on_despawn)
            table->hooked = true;
    }
    // The table takes a copy first because the next line moves the list into the map as its key.
    table->components = components;
    table_ids_.emplace(std::move(components), id);
    tables_.push_back(std::move(table));
    return id;
}

// Finds the table for the components of from plus ids. The answer is remembered as an edge under
// bundle_key, so a key must stand for the same ids each time. The ids may come in any order: {2,
// 5} with {7, 2} gives {2, 5, 7}, since each is inserted at its sorted place and one already there
// is skipped.
TableId World::table_with(TableId from, std::uint32_t bundle_key, const std::uint32_t* ids, std::size_t n) {
    for (const auto& [key, to] : tables_[from]->add_edges)
        if (key == bundle_key) return to;
    std::vector<std::uint32_t> components = tables_[from]->components;
    for (std::size_t i = 0; i < n; ++i) {
        auto it = std::lower_bound(components.begin(), components.end(), ids[i]);
        if (it == components.end() || *it != ids[i]) components.insert(it, ids[i]);
    }
    const TableId to = table_for(std::move(components));
    // tables_[from] is looked up again instead of held in a reference, since table_for may have
    // added to tables_ in between.
    tables_[from]->add_edges.emplace_back(bundle_key, to);
    return to;
}

// The counterpart of table_with, with edges keyed by a component index instead of a bundle.
// Erasing keeps the rest sorted. If the component is not in the table, the set is unchanged and
// table_for returns from itself.
TableId World::table_without(TableId from, std::uint32_t component) {
    for (const auto& [key, to] : tables_[from]->remove_edges)
        if (key == component) return to;
    std::vector<std::uint32_t> components = tables_[from]->components;
    components.erase(std::remove(components.begin(), components.end(), component), components.end());
    const TableId to = table_for(std::move(components));
    tables_[from]->remove_edges.emplace_back(component, to);
    return to;
}

// Works out again whether a component of the table has an observed add, insert, replace or remove
// event. The epoch stamp tells how current the answer is: add_observer_system raises
// observer_epoch_ when an event type is first observed, so a differing stamp means the flag may be
// out of date.
void World::refresh_observed(Table& t) {
    t.observed = false;
    for (auto c : t.components) {
        const auto& info = *infos_[c];
        if (has_observers(info.add_event) || has_observers(info.insert_event) ||
            has_observers(info.replace_event) || has_observers(info.remove_event))
            t.observed = true;
    }
    t.observed_epoch = observer_epoch_;
}

// Fills the gap with the last entity and corrects that entity's row: removing row 0 of [A, B, C]
// leaves [C, B] with C at row 0. Only the entity list is handled here, so the caller must make the
// same swap in the columns or rows and values no longer match. The table must not be empty, as
// size() - 1 would wrap.
void World::remove_row(Table& table, std::uint32_t row) {
    const std::uint32_t last = table.size() - 1;
    if (row != last) {
        const Entity moved = table.entities[last];
        table.entities[row] = moved;
        metas_[moved.index].row = row;
    }
    table.entities.pop_back();
}

// Hands over the values that both tables have and drops those the target lacks. Columns found only
// in the target receive nothing here, so they stay one value short until the caller adds it. to_id
// must differ from the current table: otherwise the row recorded at the end would lie past the end
// of the list.
void World::move_entity(Entity e, TableId to_id) {
    auto& m = metas_[e.index];
    Table& from = *tables_[m.table];
    Table& to = *tables_[to_id];
    const std::uint32_t row = m.row;
    for (std::size_t i = 0; i < from.components.size(); ++i) {
        const std::uint32_t c = from.components[i];
        const auto& by_table = columns_[c];
        if (to_id < by_table.size() && by_table[to_id])
            from.columns[i]->move_row(row, *by_table[to_id]);
        else
            from.columns[i]->swap_remove(row);
    }
    const std::uint32_t new_row = to.size();
    to.entities.push_back(e);
    // Comes after the columns have closed the same gap, so the entity that remove_row shifts lands
    // on the row its values moved to.
    remove_row(from, row);
    m.table = to_id;
    m.row = new_row;
}

// ---------------------------------------------------------------- world

World::World() { table_for({}); }

// Resources are held as untyped pointers, so each slot carries the deleter for its real type.
// Slots that were never filled have a null pointer and are skipped.
World::~World() {
    for (auto& slot : resources_)
        if (slot.ptr) slot.deleter(slot.ptr);
}

// Table 0 is the one without components: the constructor creates it before any other, which gives
// it that id.
Entity World::spawn_empty() { return spawn_in(0); }

// Gives out a usable id while the entity is in no table yet. The kReservedTable mark keeps it out
// of entities() and alive_count_ until spawn_reserved places it.
Entity World::reserve_entity() {
    const std::uint32_t index = allocate_index();
    metas_[index].table = kReservedTable;
    return Entity{index, metas_[index].generation};
}

// Completes a reservation by putting the entity in the empty table. Returns false for an index out
// of range, an id whose generation has moved on, or one that is no longer reserved, so a second
// call for the same id changes nothing.
bool World::spawn_reserved(Entity e) {
    if (e.index >= metas_.size()) return false;
    auto& m = metas_[e.index];
    if (m.generation != e.generation || m.table != kReservedTable) return false;
    Table& empty = *tables_[0];
    m.table = 0;
    m.row = empty.size();
    empty.entities.push_back(e);
    ++alive_count_;
    return true;
}

// Goes by index, not by spawn order. The one comparison drops reserved and dead slots together,
// which relies on kNoIndex not being below kReservedTable.
std::vector<Entity> World::entities() const {
    std::vector<Entity> out;
    out.reserve(alive_count_);
    for (std::size_t i = 0; i < metas_.size(); ++i)
        if (metas_[i].table < kReservedTable) out.push_back(Entity{std::uint32_t(i), metas_[i].generation});
    return out;
}

// Lists the table's components in sorted order and then the sparse ones, so the result as a whole
// need not be sorted. It is a copy, which lets despawn walk it while hooks change the entity.
std::vector<std::uint32_t> World::components_of(Entity e) const {
    if (!contains(e)) return {};
    std::vector<std::uint32_t> out = tables_[metas_[e.index].table]->components;
    for (auto c : sparse_components_)
        if (sparse_sets_[c]->contains(e)) out.push_back(c);
    return out;
}

// Sparse storage is asked first, since those components have no table column. For the others a
// non-null column pointer for the entity's table is the answer, with no search through the id
// list.
bool World::has_component(Entity e, std::uint32_t c) const {
    if (!contains(e)) return false;
    if (c < sparse_sets_.size() && sparse_sets_[c]) return sparse_sets_[c]->contains(e);
    if (c >= columns_.size()) return false;
    const auto& by_table = columns_[c];
    const TableId t = metas_[e.index].table;
    return t < by_table.size() && by_table[t] != nullptr;
}

// Advances in steps of at most half the threshold so that no check is jumped over; one large step
// could wrap the tick and make the distance look small. With an even threshold T and a check just
// done, 2T runs take four steps, and checks follow the second and the fourth.
void World::skip_change_ticks(std::uint64_t runs) {
    while (runs > 0) {
        const Tick step = Tick(std::min<std::uint64_t>(runs, kCheckTickThreshold / 2));
        change_tick_ += step;
        runs -= step;
        if (Tick(change_tick_ - last_check_tick_) >= kCheckTickThreshold) check_change_ticks();
    }
}

// Brings a run's tick into the range where ages compare correctly, for a holder that
// check_change_ticks does not reach. checks_seen is the value of tick_checks_ the holder last saw.
// last_run must not lie after last_check_tick_, or the subtraction wraps to a huge age and the
// floor is returned.
Tick World::clamped_last_run(Tick last_run, std::uint32_t checks_seen) const {
    const std::uint32_t missed = tick_checks_ - checks_seen;
    // Checks come kCheckTickThreshold ticks apart, so after `missed` of them the run lies at least
    // (missed - 1) thresholds back; when that may exceed the 32-bit range it is certainly too old.
    const Tick floor = Tick(last_check_tick_ - kMaxChangeAge);
    if (std::uint64_t(missed + 1) * kCheckTickThreshold >= (std::uint64_t(1) << 32)) return floor;
    // The age is taken modulo 2^32, so it survives a wrap of the counter: a check at 100 and a run
    // at 4294967290 are 106 ticks apart.
    return Tick(last_check_tick_ - last_run) > kMaxChangeAge ? floor : last_run;
}

// Pulls old ticks in tables, sparse sets and resources up to a bounded age, so that a wrapped
// counter cannot make an ancient change look new. last_check_tick_ and tick_checks_ are updated
// with it because clamped_last_run applies the same limit from them.
void World::check_change_ticks() {
    const Tick now = change_tick_;
    last_check_tick_ = now;
    ++tick_checks_;
    for (auto& table : tables_)
        for (auto& column : table->columns) column->clamp_ticks(now);
    for (auto c : sparse_components_) sparse_sets_[c]->clamp_ticks(now);
    for (auto& slot : resources_)
        if (slot.ptr) {
            clamp_tick(slot.ticks.added, now);
            clamp_tick(slot.ticks.changed, now);
        }
}

// The component's own hook runs before the observers. The event pointer is null, as lifecycle
// events carry no data beyond the entity and the event type.
void World::trigger_add(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.on_add) info.on_add(dw, {e, c});
    if (has_observers(info.add_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.add_event};
        run_observers(ctx);
    }
}

// The link hook goes first, so on_insert and the observers run with the link already set up.
// trigger_replace mirrors this and runs its link hook last, while the others can still see the old
// link.
void World::trigger_insert(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.link_on_insert) info.link_on_insert(dw, {e, c});
    if (info.on_insert) info.on_insert(dw, {e, c});
    if (has_observers(info.insert_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.insert_event};
        run_observers(ctx);
    }
}

void World::trigger_replace(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.on_replace) info.on_replace(dw, {e, c});
    if (has_observers(info.replace_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.replace_event};
        run_observers(ctx);
    }
    if (info.link_on_replace) info.link_on_replace(dw, {e, c});
}

// Both callers in this file run this before taking the value out, so hooks and observers can still
// read the component.
void World::trigger_remove(std::uint32_t c, Entity e) {
    const auto& info = *infos_[c];
    DeferredWorld dw(*this);
    if (info.on_remove) info.on_remove(dw, {e, c});
    if (has_observers(info.remove_event)) {
        TriggerContext ctx{nullptr, e, e, false, info.remove_event};
        run_observers(ctx);
    }
}

// Announces the removal first and changes storage after, so the value is readable during the
// triggers. Returns true only if this call took the component out; the removal record is written
// in that case alone.
bool World::remove_by_index(Entity e, std::uint32_t c) {
    if (!has_component(e, c)) return false;
    OpScope scope(*this);
    trigger_replace(c, e);
    trigger_remove(c, e);
    // An observer with world access may have taken it already.
    if (!has_component(e, c)) return false;
    if (infos_[c]->storage == StorageType::SparseSet) {
        auto* s = sparse_sets_[c].get();
        s->erase(s->find(e));
    } else {
        // The table is read here and not before the triggers, because an observer may have moved
        // the entity to another one.
        move_entity(e, table_without(metas_[e.index].table, c));
    }
    removed_components(c).write(e);
    return true;
}

// A short path handles entities that nobody is interested in, and the long one runs the triggers.
// False means the entity did not exist at the call; if an observer despawns it on the way, the
// result is still true.
bool World::despawn(Entity e) {
    if (!contains(e)) return false;
    {
        // Nothing hooks, observes or watches the entity and it has no sparse components: its row
        // goes without building the trigger lists.
        auto& meta = metas_[e.index];
        Table& table = *tables_[meta.table];
        bool quiet = !has_observers(type_index<OnDespawn>()) && table_is_quiet(table) &&
                     (entity_observers_.empty() || !entity_observers_.contains(e));
        for (std::size_t i = 0; quiet && i < sparse_components_.size(); ++i)
            quiet = !sparse_sets_[sparse_components_[i]]->contains(e);
        if (quiet) {
            // A list inserted directly may hold it before any link of its own says so.
            if (!listed_relationships_.empty()) unlist_despawned(e);
            // The row is read after the unlisting, whose callbacks run outside this function and
            // may shift rows.
            const std::uint32_t row = meta.row;
            for (auto& column : table.columns) column->swap_remove(row);
            remove_row(table, row);
            for (auto* removed : table.removed) removed->write(e);
            auto& dead = metas_[e.index];
            dead.table = kNoIndex;
            // The new generation makes old handles stale: after Entity{7, 3} dies, index 7 carries
            // generation 4, so the old handle no longer matches when the index is used again.
            ++dead.generation;
            free_.push_back(e.index);
            --alive_count_;
            // This path opens no OpScope, so it flushes queued work itself, and only when no outer
            // operation is in progress.
            if (op_depth_ == 0 && !deferred_.empty()) flush();
            return true;
        }
    }
    OpScope scope(*this);
    // This can still be true here, for instance when the entity has its own observers for an event
    // unrelated to its components. The component list then stays empty and the trigger loops do
    // nothing.
    bool quiet = !has_observers(type_index<OnDespawn>()) && table_is_quiet(*tables_[metas_[e.index].table]);
    for (auto c : sparse_components_)
        if (quiet && sparse_sets_[c]->contains(e)) quiet = false;
    const auto comps = quiet ? std::vector<std::uint32_t>{} : components_of(e);
    {
        // The order is fixed: OnDespawn observers, then the despawn hooks, then replace for all
        // components, then remove for all of them. The entity and its values are still in place
        // throughout, unless a callback takes them away.
        auto despawn_event = type_index<OnDespawn>();
        if (has_observers(despawn_event)) {
            TriggerContext ctx{nullptr, e, e, false, despawn_event};
            run_observers(ctx);
        }
        DeferredWorld dw(*this);
        for (auto c : comps) {
            const auto& info = *infos_[c];
            if (info.on_despawn) info.on_despawn(dw, {e, c});
            if (info.link_on_despawn) info.link_on_despawn(dw, {e, c});
        }
    }
    for (auto c : comps) trigger_replace(c, e);
    for (auto c : comps) trigger_remove(c, e);
    // Observers with world access may have despawned it meanwhile.
    if (!contains(e)) return true;
    // Its own links left their targets' lists above; a list inserted directly may hold it still.
    if (!listed_relationships_.empty()) unlist_despawned(e);
    // Fetched afresh, since the triggers may have moved the entity or spawned others and so grown
    // metas_.
    auto& meta = metas_[e.index];
    {
        Table& table = *tables_[meta.table];
        for (auto& column : table.columns) column->swap_remove(meta.row);
        remove_row(table, meta.row);
        for (auto* removed : table.removed) removed->write(e);
    }
    for (auto c : sparse_components_) {
        auto* s = sparse_sets_[c].get();
        if (auto d = s->find(e); d != kNoIndex) {
            s->erase(d);
            removed_components(c).write(e);
        }
    }
    // Observers bound to this entity go with it. The id list is moved out and its map entry erased
    // first, so the loop works on data that nothing else refers to.
    if (auto it = entity_observers_.empty() ? entity_observers_.end() : entity_observers_.find(e);
        it != entity_observers_.end()) {
        auto ids = std::move(it->second);
        entity_observers_.erase(it);
        for (auto id : ids) remove_observer(id);
    }
    auto& dead = metas_[e.index];
    dead.table = kNoIndex;
    ++dead.generation;
    free_.push_back(e.index);
    --alive_count_;
    return true;
}

// Runs queued commands until none are left. What a command queues goes to the front, ahead of
// older work: with A and B queued and A adding C and D, the order is A, C, D, B. Effects of a
// command are thus complete before the next older one starts.
void World::flush() {
    if (deferred_.empty()) return; // the common case, without building the work list
    std::deque<CommandQueue::Command> work;
    auto take_deferred = [&] {
        auto fresh = deferred_.take();
        work.insert(work.begin(), std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    };
    take_deferred();
    while (!work.empty()) {
        auto command = std::move(work.front());
        // The command has been moved out and its slot dropped before it runs, so the commands it
        // queues can go in at the front in its place.
        work.pop_front();
        {
            // Held above zero so that the operations inside do not flush again themselves.
            struct Depth {
                int& d;
                explicit Depth(int& v) : d(v) { ++d; }
                ~Depth() { --d; }
            } depth(op_depth_);
            command(*this);
        }
        take_deferred();
    }
}

void World::update_messages() {
    for (auto* update : message_updaters_) update(*this);
    for (auto* r : removal_lists_) r->update();
}

// Creates the list on first use. Tables and removal_lists_ keep raw pointers to it, which stay
// valid when removed_ grows because the list lives behind a unique_ptr. removal_lists_ has no
// gaps, so update_messages need not test for empty slots.
Messages<Entity>& World::make_removed_components(std::uint32_t c) {
    if (c >= removed_.size()) removed_.resize(std::size_t(c) + 1);
    if (!removed_[c]) {
        removed_[c] = std::make_unique<Messages<Entity>>();
        removal_lists_.push_back(removed_[c].get());
    }
    return *removed_[c];
}

// Call it only for an index at or past the end: resize would also shrink the list and drop the
// resources behind i.
void World::grow_resources(std::uint32_t i) { resources_.resize(std::size_t(i) + 1); }

QueryCache& World::make_query_cache(std::uint32_t key) {
    if (key >= query_caches_.size()) query_caches_.resize(std::size_t(key) + 1);
    if (!query_caches_[key]) query_caches_[key] = std::make_unique<QueryCache>();
    return *query_caches_[key];
}

// The returned reference stays valid when infos_ grows later, as the info lives behind a
// unique_ptr and only the pointers are moved.
ComponentInfo& World::make_info(std::uint32_t i) {
    if (i >= infos_.size()) infos_.resize(std::size_t(i) + 1);
    if (!infos_[i]) infos_[i] = std::make_unique<ComponentInfo>();
    return *infos_[i];
}

void World::missing_resource(std::string_view name) {
    log::fatal(fmt::format("Resource requested does not exist: {}", name));
}

void World::message_not_initialized(std::string_view name) {
    log::error(kTarget, "Message not initialized: {}", name);
}

// Counts, per relationship and target index, how many sources link to the target. The generation
// tells whose count it is: a slot at {2, 3} becomes {3, 1} when generation 3 gets its first link,
// and a late unlink for generation 2 is then ignored. Unlinking neither grows the lists nor takes
// a count below zero.
void World::count_relationship_source(std::uint32_t relationship, Entity target, bool linked) {
    if (linked && !contains(target)) return; // refused anyway; a dead id never comes back
    if (relationship >= relationship_sources_.size()) {
        if (!linked) return;
        relationship_sources_.resize(std::size_t(relationship) + 1);
    }
    auto& counts = relationship_sources_[relationship];
    if (target.index >= counts.size()) {
        if (!linked) return;
        counts.resize(std::max<std::size_t>(std::size_t(target.index) + 1, metas_.size()));
    }
    auto& slot = counts[target.index];
    if (linked) {
        if (slot.generation != target.generation) slot = {target.generation, 0};
        ++slot.count;
    } else if (slot.generation == target.generation && slot.count > 0) {
        --slot.count;
    }
}

bool World::has_relationship_sources(std::uint32_t relationship, Entity target) const {
    if (relationship >= relationship_sources_.size()) return false;
    const auto& counts = relationship_sources_[relationship];
    return target.index < counts.size() && counts[target.index].generation == target.generation &&
           counts[target.index].count > 0;
}

// Records for a source which targets' lists hold it. The first holder sits in the slot itself and
// further ones in r.more, so the usual single holder needs no map entry: adding A, B, C gives
// first = A and more = [B, C]. slot.more equals the length of that list, and the map entry exists
// exactly while it is above zero. Repeated adds change nothing.
void World::add_relationship_listed(std::uint32_t relationship, Entity source, Entity target) {
    if (!contains(source)) return;
    if (relationship >= relationship_listed_.size()) relationship_listed_.resize(std::size_t(relationship) + 1);
    auto& r = relationship_listed_[relationship];
    // Enters the relationship in listed_relationships_ once, on its first use, so a despawn walks
    // just the relationships that have had entries.
    if (!r.any) {
        r.any = true;
        listed_relationships_.push_back(relationship);
    }
    if (source.index >= r.by_source.size())
        r.by_source.resize(std::max<std::size_t>(std::size_t(source.index) + 1, metas_.size()));
    auto& slot = r.by_source[source.index];
    if (slot.generation != source.generation) {
        // Left by an earlier entity of this index.
        if (slot.more) r.more.erase(source.index);
        slot = {source.generation, 0, Entity::PLACEHOLDER};
    }
    if (slot.first == target) return;
    if (slot.first == Entity::PLACEHOLDER) {
        slot.first = target;
        return;
    }
    auto& more = r.more[source.index];
    if (std::find(more.begin(), more.end(), target) != more.end()) return;
    more.push_back(target);
    ++slot.more;
}

// Removing A from A, [B, C] promotes B to first and leaves [C]; removing C then drops the map
// entry. Unknown pairs and stale generations are ignored.
void World::remove_relationship_listed(std::uint32_t relationship, Entity source, Entity target) {
    if (relationship >= relationship_listed_.size()) return;
    auto& r = relationship_listed_[relationship];
    if (source.index >= r.by_source.size()) return;
    auto& slot = r.by_source[source.index];
    if (slot.generation != source.generation || slot.first == Entity::PLACEHOLDER) return;
    if (slot.first != target && slot.more == 0) return;
    if (slot.more == 0) {
        slot.first = Entity::PLACEHOLDER;
        return;
    }
    // The lookup is not tested because slot.more is above zero here, which means the map entry
    // exists.
    auto it = r.more.find(source.index);
    auto& more = it->second;
    // The holders stay in the order they took the source in (mostly there are one or two).
    if (slot.first == target) {
        slot.first = more.front();
        more.erase(more.begin());
    } else {
        auto at = std::find(more.begin(), more.end(), target);
        if (at == more.end()) return;
        more.erase(at);
    }
    if (--slot.more == 0) r.more.erase(it);
}

// Gives the most recently added holder that is still recorded. An empty slot has first at
// PLACEHOLDER, so that value comes back without a separate test.
Entity World::relationship_last_listed(std::uint32_t relationship, Entity source) const {
    if (relationship >= relationship_listed_.size()) return Entity::PLACEHOLDER;
    const auto& r = relationship_listed_[relationship];
    if (source.index >= r.by_source.size()) return Entity::PLACEHOLDER;
    const auto& slot = r.by_source[source.index];
    if (slot.generation != source.generation) return Entity::PLACEHOLDER;
    return slot.more ? r.more.find(source.index)->second.back() : slot.first;
}

bool World::relationship_listed(std::uint32_t relationship, Entity source, Entity target) const {
    if (relationship >= relationship_listed_.size()) return false;
    const auto& r = relationship_listed_[relationship];
    if (source.index >= r.by_source.size()) return false;
    const auto& slot = r.by_source[source.index];
    if (slot.generation != source.generation) return false;
    // An empty slot stores PLACEHOLDER as first, so a query for PLACEHOLDER would match it; the
    // extra comparison turns that into false.
    if (slot.first == target) return target != Entity::PLACEHOLDER;
    if (slot.more == 0) return false;
    const auto& more = r.more.find(source.index)->second;
    return std::find(more.begin(), more.end(), target) != more.end();
}

// Must have been called for a relationship before an entity listed under it despawns, since
// unlist_despawned calls the function without testing it. It does not set any, so registering
// alone adds no work to a despawn.
void World::set_relationship_unlist(std::uint32_t relationship, RelationshipUnlist unlist) {
    if (relationship >= relationship_listed_.size()) relationship_listed_.resize(std::size_t(relationship) + 1);
    relationship_listed_[relationship].unlist = unlist;
}

// Takes a dying entity out of the lists that still hold it. Its record is emptied and the further
// holders moved to a local list before the callbacks run, so a callback that edits the same record
// finds nothing and cannot disturb the loop.
void World::unlist_despawned(Entity e) {
    for (const std::uint32_t i : listed_relationships_) {
        auto& r = relationship_listed_[i];
        if (e.index >= r.by_source.size()) continue;
        auto& slot = r.by_source[e.index];
        if (slot.generation != e.generation || slot.first == Entity::PLACEHOLDER) continue;
        const Entity first = slot.first;
        std::vector<Entity> more;
        if (slot.more) {
            auto it = r.more.find(e.index);
            more = std::move(it->second);
            r.more.erase(it);
        }
        slot = {e.generation, 0, Entity::PLACEHOLDER};
        r.unlist(*this, e, first);
        for (Entity target : more) r.unlist(*this, e, target);
    }
}

Entity World::parent_in_hierarchy(const World& world, Entity e) {
    if (const auto* p = world.get<ChildOf>(e)) return p->parent;
    return Entity::PLACEHOLDER;
}

// ---------------------------------------------------------------- observers

ObserverId World::add_observer_system(std::uint32_t event_type, std::unique_ptr<SystemBase> system, Entity watched) {
    ObserverId id{next_observer_++};
    observers_[event_type].push_back({id, watched, std::move(system)});
    if (event_type >= observed_events_.size()) observed_events_.resize(std::size_t(event_type) + 1, 0);
    if (!observed_events_[event_type]) ++observer_epoch_;
    observed_events_[event_type] = 1;
    if (watched != Entity::PLACEHOLDER) entity_observers_[watched].push_back(id);
    return id;
}

void World::remove_observer(ObserverId id) {
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
        auto& list = it->second;
        for (auto e = list.begin(); e != list.end(); ++e)
            if (e->id == id) {
                // During a trigger the observer may be running or due to run: it is retired, and
                // freed only when the outermost trigger is over.
                if (e->system && trigger_depth_ > 0) retired_.push_back(std::move(e->system));
                // The iterators are invalid after these erasures, so the function must return at
                // once. Ids are handed out by a counter, so there is no second match to look for.
                list.erase(e);
                if (list.empty()) observers_.erase(it);
                return;
            }
    }
}

std::size_t World::observer_count() const {
    std::size_t n = 0;
    for (const auto& [_, list] : observers_) n += list.size();
    return n;
}

// Runs the observers for the target and then, given a step function, for the entities it leads to.
// It ends when an observer clears propagate, when the next entity is missing or dead, or after
// 4096 targets, so a cycle cannot run forever. Without a step the observers run once.
void World::trigger_raw(std::uint32_t event_type, const void* event, Entity target, PropagationStep step) {
    OpScope scope(*this);
    TriggerContext ctx{event, target, target, step != nullptr, event_type};
    for (int guard = 0; guard < 4096; ++guard) {
        run_observers(ctx);
        if (!step || !ctx.propagate || ctx.target == Entity::PLACEHOLDER) break;
        Entity next = step(*this, ctx.target);
        if (next == Entity::PLACEHOLDER || !contains(next)) break;
        ctx.target = next;
    }
}

void World::run_observers(TriggerContext& ctx) {
    auto it = observers_.find(ctx.event_type);
    if (it == observers_.end()) return;
    // The pointers are gathered up front because an observer may add or remove observers and
    // change the list. They stay valid: trigger_depth_ is raised below, so remove_observer retires
    // a system instead of freeing it until the outermost trigger ends.
    std::vector<SystemBase*> due;
    for (auto& entry : it->second)
        if (entry.watched == Entity::PLACEHOLDER || (ctx.target != Entity::PLACEHOLDER && entry.watched == ctx.target))
            due.push_back(entry.system.get());
    struct Depth {
        World& w;
        explicit Depth(World& world) : w(world) { ++w.trigger_depth_; }
        ~Depth() {
            if (--w.trigger_depth_ == 0) w.retired_.clear();
        }
    } depth(*this);
    for (auto* sys : due) {
        // An observer removed by an earlier one (its entity despawned) does not run any more.
        if (std::any_of(retired_.begin(), retired_.end(), [&](const auto& r) { return r.get() == sys; })) continue;
        // A failed parameter check skips this one observer; the others still run.
        if (auto err = sys->validate(*this)) {
            report_param_error(*sys, *err);
            continue;
        }
        sys->running = true;
        sys->run(*this, nullptr, nullptr, &ctx);
        sys->running = false;
        // The observer's commands are not run here but appended to the world's queue in the order
        // the observers ran, for a later flush.
        deferred_.append(sys->meta.commands);
    }
}

// ---------------------------------------------------------------- commands

void CommandQueue::apply(World& world) {
    // The list is moved out first, so commands pushed during the run go into a fresh list and do
    // not disturb the loop. They wait for the next apply.
    auto commands = std::move(commands_);
    commands_.clear();
    for (auto& c : commands) {
        World::OpScope scope(world);
        c(world);
    }
}

void warn_missing_entity(std::string_view action, Entity e) {
    log::warn(kTarget, "Could not {} entity {}: it does not exist", action, e);
}

void log_command_error(const std::string& error) { log::warn(kTarget, "{}", error); }

// The id is reserved at once, so the caller can use it in further commands right away. The entity
// comes to life when the queued command runs, ahead of the commands pushed after it.
EntityCommands Commands::spawn_empty() {
    const Entity e = world_->reserve_entity();
    queue_->push([e](World& w) { w.spawn_reserved(e); });
    return EntityCommands(*this, e);
}

EntityCommands Commands::entity(Entity e) { return EntityCommands(*this, e); }

// The id is captured by value because the command may run after this object is gone. Existence is
// checked at that time, so an entity despawned in between gives a warning; try_despawn ignores
// that case.
EntityCommands& EntityCommands::despawn() {
    commands_.queue([e = id_](World& w) {
        if (!w.despawn(e)) warn_missing_entity("despawn", e);
    });
    return *this;
}

EntityCommands& EntityCommands::try_despawn() {
    commands_.queue([e = id_](World& w) { w.despawn(e); });
    return *this;
}

EntityCommands& EntityCommands::despawn_children() {
    commands_.queue([e = id_](World& w) {
        if (!w.contains(e)) {
            warn_missing_entity("despawn the children of", e);
            return;
        }
        // Works on a copy of the list, as each despawned child leaves its parent's Children and
        // would upset a loop over the original.
        if (const auto* children = w.get<Children>(e)) {
            // Last first: each child is then the end of the list, and leaves it without a shift.
            // A child that another list took in since (its link has yet to move) is not one of them.
            auto list = children->entities;
            for (auto it = list.rbegin(); it != list.rend(); ++it)
                if (detail::relationship_goes_with<ChildOf>(w, *it, e)) w.despawn(*it);
        }
    });
    return *this;
}

// Sets the link on the child's side only; the hooks of ChildOf keep the parent's Children in step.
// The parent is checked first so that the two warnings name the right entity.
EntityCommands& EntityCommands::add_child(Entity child) {
    commands_.queue([parent = id_, child](World& w) {
        if (!w.contains(parent)) {
            warn_missing_entity("add a child to", parent);
            return;
        }
        if (!w.insert(child, ChildOf{parent})) warn_missing_entity("set the parent of", child);
    });
    return *this;
}

// Commands made in a hook go to the world's deferred queue, so they run at a flush and not inside
// the hook.
Commands DeferredWorld::commands() { return Commands(world_, world_.deferred()); }

// ---------------------------------------------------------------- systems

void report_param_error(const SystemBase& system, const ParamError& error) {
    if (error.warning)
        log::warn(kTarget, "{} did not run: parameter {} failed validation: {}", system.name(), error.path, error.message);
    else
        log::error(kTarget, "{} did not run: parameter {} failed validation: {}", system.name(), error.path,
                   error.message);
}

// dladdr reports the nearest symbol at or below an address, so the exact match is required to
// avoid naming a neighbour. Returns an empty string if there is none. The demangled text is
// allocated with malloc, so it is copied into name and then freed.
std::string function_name(const void* address) {
    Dl_info info{};
    if (!dladdr(address, &info) || !info.dli_sname || info.dli_saddr != address) return {};
    int status = 0;
    char* demangled = abi::__cxa_demangle(info.dli_sname, nullptr, nullptr, &status);
    std::string name = (status == 0 && demangled) ? demangled : info.dli_sname;
    std::free(demangled);
    // Drop the parameter list, and the return type that template functions carry.
    int depth = 0;
    std::size_t start = 0;
    // For "void game::spawn<int>(World&)" the space moves start to 5, the brackets hide their
    // contents, and the parenthesis ends the name: "game::spawn<int>".
    for (std::size_t i = 0; i < name.size(); ++i) {
        char c = name[i];
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (c == ' ' && depth == 0) start = i + 1;
        else if (c == '(' && depth == 0) return name.substr(start, i - start);
    }
    return name.substr(start);
}

namespace detail {
// Picks the nth part of a comma-separated list and trims its spaces: "a, b, c" with n = 1 gives
// "b". An n past the end gives the last part, since the loop also stops when no comma is left. The
// result points into names.
std::string_view nth_member_name(std::string_view names, std::size_t n) {
    for (std::size_t i = 0;; ++i) {
        auto comma = names.find(',');
        auto part = names.substr(0, comma);
        while (!part.empty() && part.front() == ' ') part.remove_prefix(1);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        if (i == n || comma == std::string_view::npos) return part;
        names.remove_prefix(comma + 1);
    }
}
} // namespace detail

namespace {
// The system counts as running until its own commands are applied, so that a command it queued
// cannot start it again (A -> A, or A -> B -> A through commands or a World& parameter).
std::expected<void, std::string> run_one_shot(World& world, SystemBase& sys, void* input) {
    if (sys.running)
        return std::unexpected(fmt::format("System {} is already running: one-shot systems cannot recurse", sys.name()));
    if (auto err = sys.validate(world)) {
        report_param_error(sys, *err);
        return std::unexpected(fmt::format("System {} did not run: parameter {} failed validation: {}", sys.name(),
                                           err->path, err->message));
    }
    // The guard clears the flag however the function is left, even by an exception. It stays alive
    // through apply_deferred, which is what blocks a queued command from starting the system
    // again.
    struct Running {
        SystemBase& sys;
        explicit Running(SystemBase& s) : sys(s) { sys.running = true; }
        ~Running() { sys.running = false; }
    } running(sys);
    sys.run(world, input, nullptr, nullptr);
    sys.apply_deferred(world);
    return {};
}
} // namespace

// With a key the system is created once, kept in the world and reused with whatever state it
// holds. With a null key it is built for this call and destroyed on return, so nothing carries
// over.
std::expected<void, std::string> run_system_cached_raw(World& world, const void* key,
                                                       const std::function<std::unique_ptr<SystemBase>()>& make,
                                                       void* input) {
    std::unique_ptr<SystemBase> uncached;
    SystemBase* sys = nullptr;
    if (key) {
        auto& slot = world.cached_systems()[key];
        if (!slot) slot = make();
        sys = slot.get();
    } else {
        uncached = make();
        sys = uncached.get();
    }
    return run_one_shot(world, *sys, input);
}

namespace {
struct RegisteredSystems {
    std::vector<std::unique_ptr<SystemBase>> systems; // id = index + 1
};
} // namespace

// The resource is created first because the pointer is used without a test. The id is the list
// size after the push, so the first system gets 1 and 0 can mean none.
SystemId register_system_raw(World& world, std::unique_ptr<SystemBase> system) {
    world.init_resource<RegisteredSystems>();
    auto& list = world.get_resource<RegisteredSystems>()->systems;
    list.push_back(std::move(system));
    return SystemId{std::uint32_t(list.size())};
}

std::expected<void, std::string> run_system(World& world, SystemId id) {
    auto* registered = world.get_resource<RegisteredSystems>();
    // Zero is refused before the subtraction below, which would wrap it to a huge index.
    if (!registered || id.value == 0 || id.value > registered->systems.size())
        return std::unexpected(fmt::format("System #{} does not exist", id.value));
    // The list may grow while the system runs; the system itself stays where it is.
    SystemBase* sys = registered->systems[id.value - 1].get();
    return run_one_shot(world, *sys, nullptr);
}

// The id is checked when the command runs, at which point no caller is left to take the error, so
// it is logged.
void Commands::run_system(SystemId id) {
    queue([id](World& w) {
        if (auto r = engine::ecs::run_system(w, id); !r) log_command_error(r.error());
    });
}

// ---------------------------------------------------------------- hierarchy

// The hierarchy's upkeep, compiled here once (hierarchy.hpp declares these extern).
namespace detail {
template void relationship_source_on_insert<ChildOf>(DeferredWorld&, HookContext);
template void relationship_source_on_replace<ChildOf>(DeferredWorld&, HookContext);
template void relationship_target_on_insert<Children>(DeferredWorld&, HookContext);
template void relationship_target_on_replace<Children>(DeferredWorld&, HookContext);
template void relationship_target_on_despawn<Children>(DeferredWorld&, HookContext);
template void relationship_unlist<ChildOf>(World&, Entity, Entity);
} // namespace detail
template void World::finish_insert<ChildOf>(Entity, std::tuple<ChildOf>&, const std::array<bool, 1>&);
template void World::finish_insert<Children>(Entity, std::tuple<Children>&,
                                            const std::array<bool, 1>&);

// Lists parents from the nearest upwards, without e itself. The walk ends at an entity with no
// parent, or at a parent that no longer exists.
std::vector<Entity> ancestors(const World& world, Entity e) {
    std::vector<Entity> out;
    for (Entity p = World::parent_in_hierarchy(world, e); p != Entity::PLACEHOLDER && world.contains(p);
         p = World::parent_in_hierarchy(world, p)) {
        if (out.size() > 100000) break; // a cycle would be a bug elsewhere; never hang on it
        out.push_back(p);
    }
    return out;
}

// The last ancestor is the topmost one. An entity without a living parent is its own root.
Entity root_ancestor(const World& world, Entity e) {
    auto up = ancestors(world, e);
    return up.empty() ? e : up.back();
}

// Visits parents before their children and siblings in list order, leaving out e. Children are
// pushed in reverse so the first is popped first: with children A and B, and C below A, the result
// is A, C, B. The size limit ends the walk if the links form a loop.
std::vector<Entity> descendants(const World& world, Entity e) {
    std::vector<Entity> out;
    std::vector<Entity> stack{e};
    while (!stack.empty()) {
        Entity cur = stack.back();
        stack.pop_back();
        if (cur != e) out.push_back(cur);
        if (const auto* c = world.get<Children>(cur))
            for (auto it = c->entities.rbegin(); it != c->entities.rend(); ++it) stack.push_back(*it);
        if (out.size() > 10000000) break;
    }
    return out;
}

} // namespace engine::ecs
