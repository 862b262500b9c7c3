#pragma once
// A headless app with the tween plugin, a frame clock stepped by hand, and a one-number tween kind
// whose target is a plain component, so timing tests read a single float.
#include "engine/app/app.hpp"
#include "libs/tween/tween.hpp"

#include <vector>

namespace tween_test {

using engine::app::App;
using engine::app::Duration;
using engine::ecs::Entity;
using engine::ecs::World;
using namespace norrick_tween;

struct Gauge {
    float value = 0.0f;
};

struct TweenGauge {
    using Target = Gauge;
    using Value = float;
    static Value read(const Target& g) { return g.value; }
    static Value interpolate(Value a, Value b, float e) { return a * (1.0f - e) + b * e; }
    static void write(Target& g, Value v) { g.value = v; }
};

inline Duration ms(std::uint64_t n) {
    return Duration::from_millis(n);
}

class TweenApp {
  public:
    // The first update has a zero delta; it is run here so that every later step adds `frame`.
    explicit TweenApp(Duration frame = ms(20)) {
        app.add_plugins(engine::app::HeadlessPlugins{}, TweenPlugin{});
        app.add_systems(engine::app::Update, &systems::tick_tweens<TweenGauge>);
        set_frame(frame);
        app.update();
    }
    void set_frame(Duration frame) {
        app.insert_resource(engine::app::TimeUpdateStrategy::manual_duration(frame));
    }
    World& world() { return app.world(); }
    void step(int frames = 1) {
        for (int i = 0; i < frames; ++i)
            app.update();
    }

    Entity gauge(float value = 0.0f) { return world().spawn(Gauge{value}); }
    Entity tween(Entity target, Tween<TweenGauge> t, TweenMode mode = TweenMode::Once) {
        return world().spawn(std::move(t), TweenTarget{target}, TweenMode{mode});
    }
    float value(Entity target) { return world().get<Gauge>(target)->value; }
    const Tween<TweenGauge>& state(Entity tween) { return *world().get<Tween<TweenGauge>>(tween); }

    // Messages of type M written since the last call for M.
    template <class M> std::vector<M> new_messages() {
        std::vector<M> out;
        world().resource<engine::ecs::Messages<M>>().read_from(cursor<M>(),
                                                               [&](const M& m) { out.push_back(m); });
        return out;
    }

    App app;

  private:
    template <class M> std::size_t& cursor() {
        static_assert(std::is_same_v<M, TweenComplete> || std::is_same_v<M, TweenLooped>);
        if constexpr (std::is_same_v<M, TweenComplete>)
            return complete_cursor_;
        else
            return looped_cursor_;
    }
    std::size_t complete_cursor_ = 0;
    std::size_t looped_cursor_ = 0;
};

inline Tween<TweenGauge> gauge_tween(float from, float to, Duration length) {
    return Tween<TweenGauge>::between(from, to, length);
}

} // namespace tween_test
