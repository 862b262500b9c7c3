#pragma once
// One opacity for a whole tree of entities: a panel with its texts and images, or a world entity
// with its child sprites. The root carries `ComputedTreeOpacity`; the value travels down the
// hierarchy and replaces the alpha of every colour that the entity's `OpacityFilter` allows.
#include "engine/ecs/ecs.hpp"
#include "engine/render/sprite.hpp"
#include "engine/render/text/text2d.hpp"
#include "engine/ui/background_color.hpp"
#include "engine/ui/image_node.hpp"

#include <optional>

namespace engine::ecs {
struct PropagationState;
}

namespace duskmere::graphics::opacity {

// The root's own opacity, 0 (transparent) to 1 (opaque); what code and tweens write.
struct ComputedTreeOpacity {
    float value = 1.0f;
    bool operator==(const ComputedTreeOpacity&) const = default;
};

// The opacity in force at an entity. Written by the propagation on every entity below a source;
// may be inserted by hand as a starting value (text spawned into a hidden panel starts at 0).
struct TreeOpacity {
    float value = 1.0f;
    // Reports every insert to the appliers (see `TreeOpacityChanged`).
    static void on_insert(engine::ecs::DeferredWorld& world, engine::ecs::HookContext context);
    bool operator==(const TreeOpacity&) const = default;
};

// A message for each entity whose `TreeOpacity` was inserted or changed: the appliers visit these
// instead of scanning every entity of every tree for changes, so a resting tree costs nothing.
// Only the propagation writes the value of an existing `TreeOpacity`.
struct TreeOpacityChanged {
    engine::ecs::Entity entity;
};

// Makes an entity the start of a propagation: it and its descendants take this value, except
// below a nested source. Kept equal to `ComputedTreeOpacity` by `propagate_tree_opacity`.
struct TreeOpacitySource {
    float value = 1.0f;
    bool operator==(const TreeOpacitySource&) const = default;
};

// On a container: the tree's opacity passes through to its children but is not applied to the
// container itself (a layout node whose own background must keep its alpha).
struct OpacityPassThrough {
    bool operator==(const OpacityPassThrough&) const = default;
};

// Which coloured parts of an entity take its tree opacity; an entity without a filter fades all.
struct OpacityFilter {
    bool text = true;
    bool background = true;
    bool unused = true; // read by nothing
    bool image = true;  // UI image tint and sprite tint

    static constexpr OpacityFilter text_only() { return {true, false, false, false}; }
    bool operator==(const OpacityFilter&) const = default;
};

// What the hierarchy propagation leaves on every entity of a tree that holds a source: the value
// of the nearest source above (or at) the entity, none outside every source's subtree.
struct InheritedTreeOpacity {
    std::optional<float> value;
    bool operator==(const InheritedTreeOpacity&) const = default;
};

// Tween kind over the root's opacity.
struct TweenTreeOpacity {
    using Target = ComputedTreeOpacity;
    using Value = float;
    static Value read(const Target& opacity) { return opacity.value; }
    static Value interpolate(Value a, Value b, float e) { return a * (1.0f - e) + b * e; }
    static void write(Target& opacity, Value v) { opacity.value = v; }
};

// Update: a changed `ComputedTreeOpacity` becomes the value of its subtree's source.
void propagate_tree_opacity(engine::ecs::Commands commands,
                            engine::ecs::Query<engine::ecs::Entity, const ComputedTreeOpacity&,
                                               engine::ecs::Changed<ComputedTreeOpacity>>
                                roots);
// PostUpdate: carries a source's value down its tree where a source or a parent link changed (a
// tree at rest is not walked), and makes the new value the `TreeOpacity` of each entity it reached,
// except on pass-through containers.
void propagate_tree_opacity_hierarchy(engine::ecs::World& world,
                                      engine::ecs::Local<engine::ecs::PropagationState> state);

// The entities an applier may write: disabled ones too, so that a change made while a screen is
// disabled shows when it comes back.
template <class Colour>
using ColouredParts = engine::ecs::Query<const TreeOpacity&, engine::ecs::Mut<Colour>, const OpacityFilter*,
                                         engine::ecs::Has<engine::ecs::Disabled>>;

// PostUpdate: the appliers. Each sets the alpha of its colour to the entity's changed
// `TreeOpacity` (replacing, not multiplying), unless the entity's filter says otherwise.
void apply_tree_opacity_text(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                             ColouredParts<engine::render::TextColor> entities);
void apply_tree_opacity_background_color(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                                         ColouredParts<engine::ui::BackgroundColor> entities);
void apply_tree_opacity_image_node(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                                   ColouredParts<engine::ui::ImageNode> entities);
void apply_tree_opacity_sprite(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                               ColouredParts<engine::render::Sprite> entities);

} // namespace duskmere::graphics::opacity
