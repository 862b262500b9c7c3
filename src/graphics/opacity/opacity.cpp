#include "src/graphics/opacity/opacity.hpp"

#include "engine/ecs/propagate.hpp"

namespace duskmere::graphics::opacity {

using engine::ecs::Changed;
using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::Has;
using engine::ecs::Mut;
using engine::ecs::Query;

void propagate_tree_opacity(Commands commands,
                            Query<Entity, const ComputedTreeOpacity&, Changed<ComputedTreeOpacity>> roots) {
    for (auto [entity, opacity] : roots)
        commands.entity(entity).insert(TreeOpacitySource{opacity.value});
}

void propagate_tree_opacity_hierarchy(engine::ecs::World& world,
                                      engine::ecs::Local<engine::ecs::PropagationState> state) {
    engine::ecs::propagate_down_changed<TreeOpacitySource, InheritedTreeOpacity>(
        world, *state, [](const InheritedTreeOpacity&, const TreeOpacitySource& source) {
            return InheritedTreeOpacity{source.value};
        });
}

void take_inherited_tree_opacity(Commands commands,
                                 Query<Entity, const InheritedTreeOpacity&, std::optional<Mut<TreeOpacity>>,
                                       Has<OpacityPassThrough>, Changed<InheritedTreeOpacity>>
                                     entities) {
    for (auto [entity, inherited, opacity, pass_through] : entities) {
        if (!inherited.value || pass_through)
            continue;
        if (opacity)
            opacity->set_if_neq(TreeOpacity{*inherited.value});
        else
            commands.entity(entity).insert(TreeOpacity{*inherited.value});
    }
}

void apply_tree_opacity_text(
    Query<const TreeOpacity&, Mut<engine::render::TextColor>, const OpacityFilter*, Changed<TreeOpacity>>
        entities) {
    for (auto [opacity, colour, filter] : entities)
        if (!filter || filter->text)
            colour->color.a = opacity.value;
}

void apply_tree_opacity_background_color(
    Query<const TreeOpacity&, Mut<engine::ui::BackgroundColor>, const OpacityFilter*, Changed<TreeOpacity>>
        entities) {
    for (auto [opacity, colour, filter] : entities)
        if (!filter || filter->background)
            colour->color.a = opacity.value;
}

void apply_tree_opacity_image_node(
    Query<const TreeOpacity&, Mut<engine::ui::ImageNode>, const OpacityFilter*, Changed<TreeOpacity>>
        entities) {
    for (auto [opacity, image, filter] : entities)
        if (!filter || filter->image)
            image->color.a = opacity.value;
}

void apply_tree_opacity_sprite(
    Query<const TreeOpacity&, Mut<engine::render::Sprite>, const OpacityFilter*, Changed<TreeOpacity>>
        entities) {
    for (auto [opacity, sprite, filter] : entities)
        if (!filter || filter->image)
            sprite->color.a = opacity.value;
}

} // namespace duskmere::graphics::opacity
