/*
 * Turns a function or closure into a SystemBase whose arguments are fetched from a World on each
 * run. make_system reads the signature through FnTraits and builds a FunctionSystem that holds one
 * SystemParam state per parameter. The caller calls validate, which returns the first parameter
 * that cannot be supplied, and then run, which takes a new change tick, fetches the arguments and
 * calls the function. run does not validate again, and several fetches rely on validation having
 * passed. Commands collect in the system's SystemMeta until apply_deferred. One-shot systems,
 * observers and parameter structs are built on the same path.
 */
#pragma once
// Systems are plain functions (or callables) whose parameters are fetched from the world:
//   void tick_tweens(Res<Time> time, Query<Entity, Mut<Tween>> tweens, Commands commands);
// Each parameter type has a SystemParam<P> trait with a per-system State, a validation step run
// before every run (a failure skips the system and is reported), and a fetch.
#include "engine/ecs/commands.hpp"
#include "engine/ecs/query.hpp"
#include "engine/ecs/world.hpp"

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <type_traits>

namespace engine::ecs {

// Owned by one system and shared by its parameters: the two ticks are handed to the fetched values
// for change detection, and the Commands parameter records into the queue. run does not apply that
// queue; apply_deferred does.
struct SystemMeta {
    std::string name;
    Tick last_run = 0;
    Tick this_run = 0;
    CommandQueue commands;
};

struct ParamError {
    // Left empty by the parameter that fails; the enclosing level fills it in, because only that
    // level knows the member or parameter type involved.
    std::string path;    // which parameter, e.g. "duskmere::gameplay::TargetingManager::pattern_resolver"
    std::string message; // "Resource does not exist", "Message not initialized", ...
    bool warning = false; // expected skips (Single with no match) are warnings, not errors
};

// Built on the stack by FunctionSystem::run for a single call, so no parameter may keep a pointer
// to the context itself.
struct FetchContext {
    World& world;
    SystemMeta& meta;
    // Points to the caller's value for an In parameter, which moves out of it. Null when the
    // system is run without input.
    void* input = nullptr;
    TriggerContext* trigger = nullptr;
};

template <class P>
struct SystemParam; // specialised per parameter type

class SystemBase {
public:
    virtual ~SystemBase() = default;
    virtual void initialize(World& world) = 0;
    // Must succeed directly before run. The result describes the first failing parameter only;
    // nullopt means the system can run.
    virtual std::optional<ParamError> validate(World& world) = 0;
    // Fetches the parameters and calls the function; `output` receives a bool for conditions.
    virtual void run(World& world, void* input, void* output, TriggerContext* trigger) = 0;
    virtual bool returns_bool() const = 0;

    bool initialized() const { return initialized_; }
    bool has_deferred() const { return !meta.commands.empty(); }
    void apply_deferred(World& world) { meta.commands.apply(world); }
    const std::string& name() const { return meta.name; }

    // FunctionSystem passes its address to the parameter states and Single keeps it, so a system
    // must not be moved or copied once it is initialised. Holding it by unique_ptr, as make_system
    // does, keeps the address fixed.
    SystemMeta meta;
    const void* key = nullptr; // identity for ordering and caching: the function's address
    bool running = false;

protected:
    // Set once the parameter states exist. Building them again would reset Local values and
    // message cursors.
    bool initialized_ = false;
};

// Reports a failed validation through the error handler (logged, not fatal).
void report_param_error(const SystemBase& system, const ParamError& error);
// Name of a function from its address, when the symbol is known ("ns::fn"), else empty.
std::string function_name(const void* address);

// ---------------------------------------------------------------- resources

template <class T>
class Res {
public:
    // The ticks are copied, so is_changed and is_added describe the resource as it was at fetch
    // time, even if its ticks move during the run.
    Res(const T* v, World::ResourceTicks ticks, Tick last_run, Tick this_run)
        : value_(v), ticks_(ticks), last_run_(last_run), this_run_(this_run) {}
    const T& get() const { return *value_; }
    const T& operator*() const { return *value_; }
    const T* operator->() const { return value_; }
    bool is_changed() const { return tick_is_newer(ticks_.changed, last_run_, this_run_); }
    bool is_added() const { return tick_is_newer(ticks_.added, last_run_, this_run_); }

private:
    const T* value_;
    World::ResourceTicks ticks_;
    Tick last_run_, this_run_;
};

template <class T>
class ResMut {
public:
    // The ticks are held by pointer, unlike in Res, because writing through this handle has to
    // stamp the world's own record.
    ResMut(T* v, World::ResourceTicks* ticks, Tick last_run, Tick this_run)
        : value_(v), ticks_(ticks), last_run_(last_run), this_run_(this_run) {}
    const T& get() const { return *value_; }
    // Overload resolution picks this version on a non-const ResMut even when the caller only
    // reads, so the resource is then marked changed. Read through get() to leave the tick alone.
    T* operator->() {
        set_changed();
        return value_;
    }
    T& operator*() {
        set_changed();
        return *value_;
    }
    const T* operator->() const { return value_; }
    void set_changed() { ticks_->changed = this_run_; }
    // Writes made through this reference leave the changed tick as it was, so change detection
    // does not see them unless set_changed is called as well.
    T& bypass_change_detection() { return *value_; }
    // Stores and stamps only on a real difference: with 5 stored, passing 5 returns false and
    // leaves the tick alone, while passing 6 stores it, stamps this_run_ and returns true. T needs
    // operator==.
    bool set_if_neq(T v) {
        if (*value_ == v) return false;
        *value_ = std::move(v);
        set_changed();
        return true;
    }
    bool is_changed() const { return tick_is_newer(ticks_->changed, last_run_, this_run_); }
    bool is_added() const { return tick_is_newer(ticks_->added, last_run_, this_run_); }

private:
    T* value_;
    World::ResourceTicks* ticks_;
    Tick last_run_, this_run_;
};

template <class T>
struct SystemParam<Res<T>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World& w) {
        if (w.has_resource<T>()) return std::nullopt;
        return ParamError{"", "Resource does not exist"};
    }
    static Res<T> fetch(State&, FetchContext& c) {
        // Dereferences the tick record without a check, which relies on validate having found the
        // resource just before.
        return Res<T>(c.world.get_resource<T>(), *c.world.resource_ticks(type_index<T>()), c.meta.last_run, c.meta.this_run);
    }
};

template <class T>
struct SystemParam<ResMut<T>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World& w) {
        if (w.has_resource<T>()) return std::nullopt;
        return ParamError{"", "Resource does not exist"};
    }
    static ResMut<T> fetch(State&, FetchContext& c) {
        // Passes the address of the world's tick record on, so the resource must stay in place
        // until the system returns.
        return ResMut<T>(c.world.get_resource<T>(), c.world.resource_ticks(type_index<T>()), c.meta.last_run, c.meta.this_run);
    }
};

template <class T>
struct SystemParam<std::optional<Res<T>>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    // Absence is not a failure here: the system still runs and gets nullopt, where a plain Res
    // would have it skipped.
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    static std::optional<Res<T>> fetch(State&, FetchContext& c) {
        if (!c.world.has_resource<T>()) return std::nullopt;
        return Res<T>(c.world.get_resource<T>(), *c.world.resource_ticks(type_index<T>()), c.meta.last_run, c.meta.this_run);
    }
};

template <class T>
struct SystemParam<std::optional<ResMut<T>>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    // The existence test is repeated at fetch, as validate did not require the resource. Fetching
    // alone does not mark it changed; only access through the ResMut does.
    static std::optional<ResMut<T>> fetch(State&, FetchContext& c) {
        if (!c.world.has_resource<T>()) return std::nullopt;
        return ResMut<T>(c.world.get_resource<T>(), c.world.resource_ticks(type_index<T>()), c.meta.last_run, c.meta.this_run);
    }
};

// ---------------------------------------------------------------- queries

template <class... Ts>
struct SystemParam<Query<Ts...>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    // A new Query is built for each run with that run's ticks, so nothing about matching entities
    // is kept in the state.
    static Query<Ts...> fetch(State&, FetchContext& c) { return Query<Ts...>(c.world, c.meta.last_run, c.meta.this_run); }
};

// Exactly one matching entity, or the system is skipped with a warning.
template <class... Ts>
class Single {
public:
    using Item = typename Query<Ts...>::Item;
    // Holds the item itself and not the query, so the temporary Query used by fetch can go away.
    explicit Single(Item item) : item_(std::move(item)) {}
    Item& get() { return item_; }
    Item& operator*() { return item_; }
    Item* operator->() { return &item_; }

private:
    Item item_;
};

template <class... Ts>
struct SystemParam<Single<Ts...>> {
    // Counted with the ticks the run will use (its own last run, the tick it is about to take), so
    // Changed/Added filters agree with what the query then yields.
    struct State {
        // A pointer and not a copy of the ticks, because last_run changes after each run and
        // validate must see the current value.
        const SystemMeta* meta = nullptr;
    };
    static State init(World&, SystemMeta& m) { return {&m}; }
    static std::optional<ParamError> validate(State& s, World& w) {
        Query<Ts...> q(w, s.meta->last_run, w.change_tick());
        auto n = q.count();
        if (n == 1) return std::nullopt;
        // Both no match and several matches end here, for example with n being 0 or 3. The
        // trailing true marks the error as a warning.
        return ParamError{"", fmt::format("expected exactly one matching entity, found {}", n), true};
    }
    static Single<Ts...> fetch(State&, FetchContext& c) {
        Query<Ts...> q(c.world, c.meta.last_run, c.meta.this_run);
        // Dereferences begin() without comparing it to the end; the count of exactly one in
        // validate is what makes an item available.
        return Single<Ts...>(*q.begin());
    }
};

// Whether a parameter holds pointers into the world's storage while the system runs. A system
// that takes World& may take no such parameter: a structural change through the world would leave
// it dangling.
template <class P>
struct BorrowsWorld : std::true_type {};

// ---------------------------------------------------------------- commands, world, locals, input

template <>
struct SystemParam<Commands> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    static Commands fetch(State&, FetchContext& c) { return Commands(c.world, c.meta.commands); }
};
// Commands record into the queue in SystemMeta instead of changing storage, so they may stand
// beside World&. The general template answers true, so a new parameter type is refused beside
// World& until it is specialised like this.
template <>
struct BorrowsWorld<Commands> : std::false_type {};

// Exclusive access to the whole world.
template <>
struct SystemParam<World&> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    static World& fetch(State&, FetchContext& c) { return c.world; }
};
// Has to be false: WorldAccessOk rejects a signature that has both World& and a borrowing
// parameter, so with true here World& would rule itself out.
template <>
struct BorrowsWorld<World&> : std::false_type {};

// Per-system value that persists between runs.
template <class T>
class Local {
public:
    explicit Local(T* v) : value_(v) {}
    T& get() { return *value_; }
    T& operator*() { return *value_; }
    T* operator->() { return value_; }

private:
    T* value_;
};

template <class T>
struct SystemParam<Local<T>> {
    struct State {
        // Value-initialised, so a Local<int> starts at 0, and T must be default constructible.
        // Heap storage keeps the address fixed when the State is moved into the system's tuple.
        std::unique_ptr<T> value = std::make_unique<T>();
    };
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    // Hands out the same pointer on each run, which is how the value persists. Two Local<T>
    // parameters of one system have separate states and so separate values.
    static Local<T> fetch(State& s, FetchContext&) { return Local<T>(s.value.get()); }
};
template <class T>
struct BorrowsWorld<Local<T>> : std::false_type {};

// The input of a one-shot system run with run_system_cached_with.
template <class T>
struct In {
    T value;
    T& operator*() { return value; }
    T* operator->() { return &value; }
};

template <class T>
struct SystemParam<In<T>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    // Moves the value out of the caller's storage, so a system can use only one In parameter; a
    // second would get a moved-from value. The void* carries no type, so T must be exactly the
    // type of the input: passing 3 makes it an int, which fits In<int> but not In<float>.
    static In<T> fetch(State&, FetchContext& c) { return In<T>{std::move(*static_cast<T*>(c.input))}; }
};
template <class T>
struct BorrowsWorld<In<T>> : std::false_type {};

// ---------------------------------------------------------------- messages

template <class T>
class MessageReader {
public:
    // The cursor belongs to the parameter state, not to the message store, so each reader advances
    // independently and one system reading a message does not hide it from another.
    MessageReader(const Messages<T>* messages, std::size_t* cursor) : messages_(messages), cursor_(cursor) {}
    // Every unread message, in write order; they count as read afterwards.
    std::vector<const T*> read() {
        std::vector<const T*> out;
        // Collects addresses and copies no message, so the pointers should not be kept beyond the
        // current run.
        messages_->read_from(*cursor_, [&](const T& m) { out.push_back(&m); });
        return out;
    }
    template <class F>
    void for_each(F&& f) {
        // Visits the unread messages without building a vector, and moves the same cursor as
        // read().
        messages_->read_from(*cursor_, f);
    }
    std::size_t len() const { return messages_->unread_from(*cursor_); }
    bool is_empty() const { return len() == 0; }
    // Skips what is unread by moving the cursor to the id the next message will get; no message is
    // removed, so other readers are unaffected.
    void clear() { *cursor_ = messages_->next_id(); }

private:
    const Messages<T>* messages_;
    std::size_t* cursor_;
};

template <class T>
struct SystemParam<MessageReader<T>> {
    struct State {
        // Starts at id 0, not at the newest message, so the first read also asks for messages
        // written before the system was set up.
        std::unique_ptr<std::size_t> cursor = std::make_unique<std::size_t>(0);
    };
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World& w) {
        // A message type is stored as an ordinary resource, Messages<T>, so it has to be set up in
        // the world before a reader or writer of it can validate.
        if (w.has_resource<Messages<T>>()) return std::nullopt;
        return ParamError{"", "Message not initialized"};
    }
    static MessageReader<T> fetch(State& s, FetchContext& c) {
        return MessageReader<T>(c.world.get_resource<Messages<T>>(), s.cursor.get());
    }
};

template <class T>
class MessageWriter {
public:
    explicit MessageWriter(Messages<T>* messages) : messages_(messages) {}
    void write(T message) { messages_->write(std::move(message)); }

private:
    Messages<T>* messages_;
};

template <class T>
struct SystemParam<MessageWriter<T>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World& w) {
        if (w.has_resource<Messages<T>>()) return std::nullopt;
        return ParamError{"", "Message not initialized"};
    }
    // Keeps no cursor or other state: a write goes straight into the shared store and is not
    // deferred like Commands.
    static MessageWriter<T> fetch(State&, FetchContext& c) { return MessageWriter<T>(c.world.get_resource<Messages<T>>()); }
};

// Entities that lost a component (explicit removal or despawn) since this system last read.
template <class T>
class RemovedComponents {
public:
    RemovedComponents(const Messages<Entity>* removed, std::size_t* cursor) : removed_(removed), cursor_(cursor) {}
    std::vector<Entity> read() {
        std::vector<Entity> out;
        // Entities are copied out by value, so the list stays usable after the read. They name
        // entities that lost the component and may no longer exist.
        removed_->read_from(*cursor_, [&](Entity e) { out.push_back(e); });
        return out;
    }
    bool is_empty() const { return removed_->unread_from(*cursor_) == 0; }

private:
    const Messages<Entity>* removed_;
    std::size_t* cursor_;
};

template <class T>
struct SystemParam<RemovedComponents<T>> {
    struct State {
        std::unique_ptr<std::size_t> cursor = std::make_unique<std::size_t>(0);
    };
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    // T serves only to select the removal record by type index; what is read is a plain list of
    // entities. The cursor works as in MessageReader, one per system parameter.
    static RemovedComponents<T> fetch(State& s, FetchContext& c) {
        return RemovedComponents<T>(&c.world.removed_components(type_index<T>()), s.cursor.get());
    }
};

// ---------------------------------------------------------------- observers

// The trigger an observer receives: the event and the entity it targets.
template <class E>
class On {
public:
    explicit On(TriggerContext* ctx) : ctx_(ctx) {}
    // The event pointer is cast without a check, so E has to be the type that was triggered.
    // add_observer ensures the match on registration by taking the event type from this same On<E>
    // parameter.
    const E& event() const { return *static_cast<const E*>(ctx_->event); }
    const E* operator->() const { return static_cast<const E*>(ctx_->event); }
    const E& operator*() const { return event(); }
    Entity target() const { return ctx_->target; }
    Entity entity() const { return ctx_->target; }
    Entity original_target() const { return ctx_->original_target; }
    // Stops (false) or continues (true) bubbling to the parent.
    void propagate(bool on) { ctx_->propagate = on; }

private:
    // Points to the context of whoever triggered the event, so that propagate() writes its answer
    // where that code can read it. The system must therefore be run with a non-null trigger.
    TriggerContext* ctx_;
};

template <class E>
struct SystemParam<On<E>> {
    struct State {};
    static State init(World&, SystemMeta&) { return {}; }
    static std::optional<ParamError> validate(State&, World&) { return std::nullopt; }
    static On<E> fetch(State&, FetchContext& c) { return On<E>(c.trigger); }
};
template <class E>
struct BorrowsWorld<On<E>> : std::false_type {};

// ---------------------------------------------------------------- parameter structs
// A struct of parameters (a module's Manager or Handler) becomes a parameter itself:
//   struct CombatManager { Query<...> combatants; ResMut<TurnQueue> queue; };
//   ENGINE_SYSTEM_PARAM(CombatManager, combatants, queue)
// The struct must be an aggregate whose data members are exactly the listed ones, in order.

namespace detail {
// Carries the member types as template arguments and the member names as one string, in the same
// order. For the CombatManager example above, names is "combatants, queue".
template <class Type, class... Ms>
struct ParamMembers {
    std::string_view names;
};

// n counts from zero, as it is the same index that selects the member's type and state.
std::string_view nth_member_name(std::string_view names, std::size_t n);

template <class Type, class... Ms>
struct StructParam {
    using State = std::tuple<typename SystemParam<Ms>::State...>;
    // The null pointer only selects the overload for Type and is never dereferenced;
    // argument-dependent lookup finds the function in Type's namespace.
    static constexpr std::string_view member_names() {
        return engine_system_param_members(static_cast<Type*>(nullptr)).names;
    }
    // Inside braces the member states are built from left to right. Each member gets the same
    // SystemMeta, so a Commands or Single inside a struct uses the owning system's queue and
    // ticks.
    static State init(World& w, SystemMeta& m) { return State{SystemParam<Ms>::init(w, m)...}; }
    static std::optional<ParamError> validate(State& s, World& w) {
        std::optional<ParamError> out;
        validate_each(s, w, out, std::index_sequence_for<Ms...>{});
        return out;
    }
    static Type fetch(State& s, FetchContext& c) { return fetch_all(s, c, std::index_sequence_for<Ms...>{}); }

private:
    template <std::size_t... I>
    static void validate_each(State& s, World& w, std::optional<ParamError>& out, std::index_sequence<I...>) {
        // The index travels as a type, integral_constant, so that J can be used as a template
        // argument inside the lambda. Once out is set the remaining calls return at once, so the
        // first failing member is the one reported.
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            if (out) return;
            using M = std::tuple_element_t<J, std::tuple<Ms...>>;
            if (auto e = SystemParam<M>::validate(std::get<J>(s), w)) {
                std::string here = fmt::format("{}::{}", type_name<Type>(), nth_member_name(member_names(), J));
                // Builds the path from the inside out. If member b of struct A is itself a struct
                // B whose member c fails, the inner level yields "B::c" and this level turns it
                // into "A::b > B::c".
                e->path = e->path.empty() ? here : here + " > " + e->path;
                out = std::move(e);
            }
        };
        (one(std::integral_constant<std::size_t, I>{}), ...);
    }
    template <std::size_t... I>
    static Type fetch_all(State& s, FetchContext& c, std::index_sequence<I...>) {
        // Initialises the aggregate by position, which is why the macro must list the members in
        // declaration order. The braces also make the fetches run from left to right.
        return Type{SystemParam<Ms>::fetch(std::get<I>(s), c)...};
    }
};

// Recovers the member types from the ParamMembers type that the macro's function returns, so a
// struct can be mapped to its StructParam with decltype alone.
template <class T>
struct ParamMembersOf;
template <class Type, class... Ms>
struct ParamMembersOf<ParamMembers<Type, Ms...>> {
    using Param = StructParam<Type, Ms...>;
};
} // namespace detail

// Holds when ENGINE_SYSTEM_PARAM was used for P. The function is found through P's namespace, so
// the macro belongs in that same namespace, after the struct and before its first use as a
// parameter.
template <class P>
concept ParamStruct = requires { engine_system_param_members(static_cast<P*>(nullptr)); };

// Inherits State, init, validate and fetch from StructParam, so struct parameters can be nested
// and need no special case in FunctionSystem.
template <ParamStruct P>
struct SystemParam<P> : detail::ParamMembersOf<decltype(engine_system_param_members(static_cast<P*>(nullptr)))>::Param {};

namespace detail {
template <class T>
struct AnyMemberBorrows;
// One borrowing member is enough: a struct of Commands and Local may stand beside World&, and
// adding a Query to it makes that signature stop compiling.
template <class Type, class... Ms>
struct AnyMemberBorrows<ParamMembers<Type, Ms...>> : std::disjunction<BorrowsWorld<Ms>...> {};
} // namespace detail
template <ParamStruct P>
struct BorrowsWorld<P> : detail::AnyMemberBorrows<decltype(engine_system_param_members(static_cast<P*>(nullptr)))> {};

// Yields the member's declared type, references included. No cv or reference stripping follows, so
// a member must be declared as exactly the parameter type, such as ResMut<T>.
#define ENGINE_ECS_PARAM_MEMBER_TYPE(Type, m) decltype(Type::m)
// The expansion supplies a comma before each member type, so there is deliberately none after Type
// here. The stringised argument list becomes the names that error paths are built from.
#define ENGINE_SYSTEM_PARAM(Type, ...)                                                                            \
    [[maybe_unused]] constexpr auto engine_system_param_members(Type*) {                                          \
        return ::engine::ecs::detail::ParamMembers<Type ENGINE_ECS_FOR_EACH(ENGINE_ECS_PARAM_MEMBER_TYPE, Type, __VA_ARGS__)>{ \
            #__VA_ARGS__};                                                                                        \
    }

// ENGINE_ECS_FOR_EACH(M, T, a, b, c) expands to ", M(T, a), M(T, b), M(T, c)" (up to 32 names).
#define ENGINE_ECS_FE_1(M, T, a) , M(T, a)
// Each step emits one name and passes the rest to the step below, since a macro cannot call
// itself. FE_2(M, T, a, b) gives ", M(T, a)" and then FE_1 adds ", M(T, b)".
#define ENGINE_ECS_FE_2(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_1(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_3(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_2(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_4(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_3(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_5(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_4(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_6(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_5(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_7(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_6(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_8(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_7(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_9(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_8(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_10(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_9(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_11(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_10(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_12(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_11(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_13(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_12(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_14(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_13(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_15(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_14(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_16(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_15(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_17(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_16(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_18(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_17(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_19(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_18(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_20(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_19(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_21(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_20(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_22(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_21(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_23(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_22(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_24(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_23(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_25(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_24(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_26(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_25(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_27(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_26(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_28(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_27(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_29(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_28(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_30(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_29(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_31(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_30(M, T, __VA_ARGS__)
#define ENGINE_ECS_FE_32(M, T, a, ...) , M(T, a) ENGINE_ECS_FE_31(M, T, __VA_ARGS__)
// Always expands to its 33rd argument; the names placed in front decide which macro ends up there.
#define ENGINE_ECS_FE_PICK(_1, _2, _3, _4, _5, _6, _7, _8, _9, _10, _11, _12, _13, _14, _15, _16, _17, _18, _19, _20, \
                           _21, _22, _23, _24, _25, _26, _27, _28, _29, _30, _31, _32, N, ...)                          \
    N
// Counts the names by shifting a descending list. With three names the 33rd argument is the 30th
// list entry, FE_3; with 32 names it is the first, FE_32. Raising the limit needs a further FE
// macro, a further PICK parameter and a further entry at the head of the list.
#define ENGINE_ECS_FOR_EACH(M, T, ...)                                                                                \
    ENGINE_ECS_FE_PICK(__VA_ARGS__, ENGINE_ECS_FE_32, ENGINE_ECS_FE_31, ENGINE_ECS_FE_30, ENGINE_ECS_FE_29,          \
                       ENGINE_ECS_FE_28, ENGINE_ECS_FE_27, ENGINE_ECS_FE_26, ENGINE_ECS_FE_25, ENGINE_ECS_FE_24,      \
                       ENGINE_ECS_FE_23, ENGINE_ECS_FE_22, ENGINE_ECS_FE_21, ENGINE_ECS_FE_20, ENGINE_ECS_FE_19,      \
                       ENGINE_ECS_FE_18, ENGINE_ECS_FE_17, ENGINE_ECS_FE_16, ENGINE_ECS_FE_15, ENGINE_ECS_FE_14,      \
                       ENGINE_ECS_FE_13, ENGINE_ECS_FE_12, ENGINE_ECS_FE_11, ENGINE_ECS_FE_10, ENGINE_ECS_FE_9,       \
                       ENGINE_ECS_FE_8, ENGINE_ECS_FE_7, ENGINE_ECS_FE_6, ENGINE_ECS_FE_5, ENGINE_ECS_FE_4,           \
                       ENGINE_ECS_FE_3, ENGINE_ECS_FE_2, ENGINE_ECS_FE_1)                                             \
    (M, T, __VA_ARGS__)

// ---------------------------------------------------------------- function systems

namespace detail {
// Used for closures and other callable objects, by inspecting their operator(). That operator must
// be neither overloaded nor a template, so a lambda with auto parameters cannot be a system.
template <class F>
struct FnTraits : FnTraits<decltype(&std::decay_t<F>::operator())> {};
// The other forms all reduce to this one. noexcept is part of a function's type and matches none
// of them, so a noexcept function is not accepted.
template <class R, class... A>
struct FnTraits<R (*)(A...)> {
    using Ret = R;
    using Args = std::tuple<A...>;
};
template <class R, class... A>
struct FnTraits<R(A...)> : FnTraits<R (*)(A...)> {};
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...) const> : FnTraits<R (*)(A...)> {};
// Matches a non-const operator(), as a lambda declared mutable has.
template <class C, class R, class... A>
struct FnTraits<R (C::*)(A...)> : FnTraits<R (*)(A...)> {};

// Strips const and references, so a parameter written const Res<Time>& finds
// SystemParam<Res<Time>>. World is mapped back to World&, the form the trait is specialised for;
// const World& therefore counts as exclusive access too.
template <class A>
using ParamOf = std::conditional_t<std::is_same_v<std::remove_cvref_t<A>, World>, World&, std::remove_cvref_t<A>>;
} // namespace detail

namespace detail {
template <class Tuple>
struct WorldAccessOk;
// True unless World& and a borrowing parameter occur together: (World&, Commands) and (Query,
// ResMut) pass, (World&, Res) does not.
template <class... As>
struct WorldAccessOk<std::tuple<As...>>
    : std::bool_constant<!(std::is_same_v<ParamOf<As>, World&> || ...) || !(BorrowsWorld<ParamOf<As>>::value || ...)> {};
} // namespace detail

// False for a function that takes World& beside a parameter that borrows the world; such a
// system does not compile.
template <class F>
inline constexpr bool respects_world_access =
    detail::WorldAccessOk<typename detail::FnTraits<std::decay_t<F>>::Args>::value;

// As holds the parameter types as written in the signature, so each use of the trait goes through
// ParamOf first.
template <class F, class Ret, class... As>
class FunctionSystem final : public SystemBase {
    static_assert(detail::WorldAccessOk<std::tuple<As...>>::value,
                  "a system that takes World& may take besides it only Commands, Local, In and On parameters");

public:
    explicit FunctionSystem(F f) : f_(std::move(f)) {}

    void initialize(World& w) override {
        // validate and run both come through here, so calling initialize beforehand is optional
        // and repeating it keeps the existing states.
        if (initialized_) return;
        states_.emplace(SystemParam<detail::ParamOf<As>>::init(w, meta)...);
        initialized_ = true;
    }
    std::optional<ParamError> validate(World& w) override {
        initialize(w);
        std::optional<ParamError> out;
        validate_each(w, out, std::index_sequence_for<As...>{});
        return out;
    }
    // Expects a successful validate just before. Deferred commands are still queued on return, and
    // applying them is up to the caller.
    void run(World& w, void* input, void* output, TriggerContext* trigger) override {
        initialize(w);
        // Taken before the fetches, because they copy this_run into the parameters as the stamp
        // for writes.
        meta.this_run = w.increment_change_tick();
        FetchContext ctx{w, meta, input, trigger};
        call(ctx, output, std::index_sequence_for<As...>{});
        // Moves the start of the next change window. If last_run was 7 and this run took tick 12,
        // the parameters compared against 7 and 12, and the next run starts from 12. It must come
        // after the call, or the parameters would lose the old lower bound.
        meta.last_run = meta.this_run;
    }
    // Only an exact bool return counts as a condition; a result of another type is discarded by
    // call.
    bool returns_bool() const override { return std::is_same_v<Ret, bool>; }

private:
    template <std::size_t... I>
    void validate_each(World& w, std::optional<ParamError>& out, std::index_sequence<I...>) {
        // Checks the parameters in signature order and does nothing more after the first failure.
        // A function without parameters gives an empty fold, and the cast to void below keeps the
        // lambda from being reported as unused.
        auto one = [&]<std::size_t J>(std::integral_constant<std::size_t, J>) {
            if (out) return;
            using P = detail::ParamOf<std::tuple_element_t<J, std::tuple<As...>>>;
            if (auto e = SystemParam<P>::validate(std::get<J>(*states_), w)) {
                // A parameter struct has already written a path down to the failing member, which
                // must be kept; simple parameters get their own type name.
                if (e->path.empty()) e->path = std::string(type_name<P>());
                out = std::move(e);
            }
        };
        (one(std::integral_constant<std::size_t, I>{}), ...);
        (void)one;
    }
    template <std::size_t... I>
    void call(FetchContext& ctx, void* output, std::index_sequence<I...>) {
        if constexpr (std::is_same_v<Ret, bool>) {
            // The arguments are temporaries, so a system may take them by value or by const
            // reference but not by non-const reference, World& excepted. Their fetch order is
            // unspecified, so no fetch may depend on another.
            bool r = f_(SystemParam<detail::ParamOf<As>>::fetch(std::get<I>(*states_), ctx)...);
            // output may be null, in which case the condition still runs and its result is
            // dropped.
            if (output) *static_cast<bool*>(output) = r;
        } else {
            f_(SystemParam<detail::ParamOf<As>>::fetch(std::get<I>(*states_), ctx)...);
        }
    }

    F f_;
    // Optional because the states need a World, which the constructor does not have. Dereferenced
    // without a check by validate_each and call, so initialize has to come first.
    std::optional<std::tuple<typename SystemParam<detail::ParamOf<As>>::State...>> states_;
};

namespace detail {
// Unpacks the argument tuple from FnTraits into the parameter pack that FunctionSystem expects.
template <class F, class Ret, class Tuple>
struct SystemFor;
template <class F, class Ret, class... As>
struct SystemFor<F, Ret, std::tuple<As...>> {
    using type = FunctionSystem<F, Ret, As...>;
};
} // namespace detail

// Identity of a system: the function's address for plain functions, none for closures.
template <class F>
const void* system_key(const F& f) {
    // A lambda is a class object even when it captures nothing, so it gets the null key as well,
    // and keys cannot tell two closures apart.
    if constexpr (std::is_pointer_v<std::decay_t<F>> && std::is_function_v<std::remove_pointer_t<std::decay_t<F>>>)
        return reinterpret_cast<const void*>(f);
    else
        return nullptr;
}

template <class F>
std::unique_ptr<SystemBase> make_system(F f, std::string name = {}) {
    using Fn = std::decay_t<F>;
    using Traits = detail::FnTraits<Fn>;
    using Sys = typename detail::SystemFor<Fn, typename Traits::Ret, typename Traits::Args>::type;
    // Read before f is moved into the system below.
    const void* key = system_key(f);
    auto sys = std::make_unique<Sys>(std::move(f));
    sys->key = key;
    // The name is chosen in three steps: the one given, then the function's symbol if it is known,
    // then the type name. The last covers closures, which have no address to look up.
    if (name.empty() && sys->key) name = function_name(sys->key);
    if (name.empty()) name = std::string(type_name<Fn>());
    sys->meta.name = std::move(name);
    return sys;
}

// ---------------------------------------------------------------- one-shot systems

// Runs a system cached by its function, applying its commands at once (before whatever follows).
// Fails when the system is already running (recursion) or its parameters do not validate.
template <class F>
std::expected<void, std::string> run_system_cached(World& world, F f) {
    // The factory captures f by reference, so it may be called only while this call lasts. The
    // null input means the system must not have an In parameter.
    return run_system_cached_raw(world, system_key(f), [&] { return make_system(f); }, nullptr);
}
template <class F, class I>
std::expected<void, std::string> run_system_cached_with(World& world, F f, I input) {
    return run_system_cached_raw(world, system_key(f), [&] { return make_system(f); }, &input);
}
std::expected<void, std::string> run_system_cached_raw(World& world, const void* key,
                                                       const std::function<std::unique_ptr<SystemBase>()>& make,
                                                       void* input);

// Registered one-shot systems: each registration gets its own instance (own ticks and locals) and
// an id that components and observers can keep; ids are never reused. Same rules as the cached
// form: commands applied at once, recursion refused.
template <class F>
SystemId register_system(World& world, F f) {
    return register_system_raw(world, make_system(std::move(f)));
}
SystemId register_system_raw(World& world, std::unique_ptr<SystemBase> system);
std::expected<void, std::string> run_system(World& world, SystemId id);

// ---------------------------------------------------------------- observers

template <class F>
ObserverId add_observer(World& world, F f, Entity watched = Entity::PLACEHOLDER) {
    using Traits = detail::FnTraits<std::decay_t<F>>;
    using First = std::remove_cvref_t<std::tuple_element_t<0, typename Traits::Args>>;
    // Deduces E by passing a null On<E>* to a lambda that is called on the spot; the pointer is
    // never read. An observer whose first parameter is not an On does not compile.
    auto event_type = [&]<class E>(On<E>*) { return type_index<E>(); }(static_cast<First*>(nullptr));
    return world.add_observer_system(event_type, make_system(std::move(f)), watched);
}

// ---------------------------------------------------------------- deferred template bodies

template <class F>
void Commands::run_system_cached(F f) {
    // f is copied into the closure because it runs later, when the queue is applied. The call is
    // qualified because the member function of the same name would hide the free one, and errors
    // are logged as no caller is left to receive them.
    queue([f](World& w) {
        if (auto r = engine::ecs::run_system_cached(w, f); !r) log_command_error(r.error());
    });
}
template <class F, class I>
void Commands::run_system_cached_with(F f, I input) {
    // Declared mutable so that the stored input can be moved out, which makes the closure good for
    // one execution only.
    queue([f, in = std::move(input)](World& w) mutable {
        if (auto r = engine::ecs::run_system_cached_with(w, f, std::move(in)); !r) log_command_error(r.error());
    });
}
template <class F>
EntityCommands& EntityCommands::observe(F f) {
    // Copies the id instead of capturing this, since the EntityCommands object may be gone when
    // the queue is applied.
    commands_.queue([e = id_, f = std::move(f)](World& w) mutable {
        // The entity can be despawned between queueing and applying, so it is checked at the last
        // moment; a missing one gives a warning and no observer is added.
        if (!w.contains(e)) {
            warn_missing_entity("observe", e);
            return;
        }
        add_observer(w, std::move(f), e);
    });
    return *this;
}

} // namespace engine::ecs
