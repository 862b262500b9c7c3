/*
 * Moves a root's opacity into the colours of its tree in three stages. A changed
 * ComputedTreeOpacity is copied to the source on the same entity, the hierarchy pass spreads the
 * source to InheritedTreeOpacity and from there to TreeOpacity, and the appliers write that into
 * alpha. The last two stages are linked by TreeOpacityChanged messages, so a TreeOpacity written
 * without one never reaches a colour.
 */
#include "src/graphics/opacity/opacity.hpp"

#include "engine/ecs/propagate.hpp"

namespace duskmere::graphics::opacity {

using engine::ecs::Changed;
using engine::ecs::Commands;
using engine::ecs::Entity;
using engine::ecs::Mut;
using engine::ecs::Query;

void propagate_tree_opacity(Commands commands,
                            Query<Entity, const ComputedTreeOpacity&, Changed<ComputedTreeOpacity>> roots) {
    // The insert is queued, so the new source is seen only once the commands have been applied; it
    // replaces the source already there.
    for (auto [entity, opacity] : roots)
        commands.entity(entity).insert(TreeOpacitySource{opacity.value});
}

// Runs on insertion, whether by the propagation or by hand. Writing through get_mut does not come
// here, which is why the propagation sends its own message in that case.
void TreeOpacity::on_insert(engine::ecs::DeferredWorld& world, engine::ecs::HookContext context) {
    // Outside an app with the opacity plugin there is no one to tell.
    if (auto* changes = world.world().get_resource<engine::ecs::Messages<TreeOpacityChanged>>())
        changes->write({context.entity});
}

void propagate_tree_opacity_hierarchy(engine::ecs::World& world,
                                      engine::ecs::Local<engine::ecs::PropagationState> state) {
    engine::ecs::propagate_down_changed<TreeOpacitySource, InheritedTreeOpacity>(
        world, *state, [](const InheritedTreeOpacity&, const TreeOpacitySource& source) {
            // The source's value replaces what came from above and is not multiplied with it: a
            // source of 0.8 under a root at 0.5 gives 0.8 below it, not 0.4.
            return InheritedTreeOpacity{source.value};
        });
    // The propagated value becomes the entity's opacity, except on pass-through containers.
    for (Entity entity : state->changed) {
        const InheritedTreeOpacity* inherited = world.get<InheritedTreeOpacity>(entity);
        // An empty value means no source is above the entity, and its TreeOpacity is then left as
        // it was. A pass-through container keeps its inherited value, which its children have
        // already received.
        if (!inherited || !inherited->value || world.get<OpacityPassThrough>(entity))
            continue;
        const TreeOpacity value{*inherited->value};
        // An equal value is skipped, so rewriting a source with the same number sends nothing to
        // the appliers.
        if (const TreeOpacity* current = world.get<TreeOpacity>(entity)) {
            if (*current == value)
                continue;
            *world.get_mut<TreeOpacity>(entity) = value;
            // An in-place write does not run the insert hook, so it is reported here. The other
            // branch must not do the same, or the entity would be reported twice.
            world.write_message(TreeOpacityChanged{entity});
        } else {
            world.insert(entity, value); // the insert hook reports it
        }
    }
}

namespace {

// Visits the entities whose opacity changed since the applier last ran and carry its colour.
template <class Colour, class Apply>
void apply_changes(engine::ecs::MessageReader<TreeOpacityChanged>& changes, ColouredParts<Colour>& entities,
                   Apply apply) {
    changes.for_each([&](const TreeOpacityChanged& change) {
        // Every applier reads the same messages, and an entity without this applier's colour is
        // passed over. The opacity is read from the entity at this point, so several messages for
        // one entity all apply its latest value.
        if (auto item = entities.get_mut(change.entity)) {
            auto [opacity, colour, filter, disabled] = *item;
            apply(opacity.value, colour, filter);
        }
    });
}

} // namespace

void apply_tree_opacity_text(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                             ColouredParts<engine::render::TextColor> entities) {
    apply_changes(changes, entities, [](float a, auto& colour, const OpacityFilter* filter) {
        if (!filter || filter->text)
            colour->color.a = a;
    });
}

void apply_tree_opacity_background_color(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                                         ColouredParts<engine::ui::BackgroundColor> entities) {
    apply_changes(changes, entities, [](float a, auto& colour, const OpacityFilter* filter) {
        if (!filter || filter->background)
            colour->color.a = a;
    });
}

void apply_tree_opacity_image_node(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                                   ColouredParts<engine::ui::ImageNode> entities) {
    apply_changes(changes, entities, [](float a, auto& image, const OpacityFilter* filter) {
        if (!filter || filter->image)
            image->color.a = a;
    });
}

void apply_tree_opacity_sprite(engine::ecs::MessageReader<TreeOpacityChanged> changes,
                               ColouredParts<engine::render::Sprite> entities) {
    apply_changes(changes, entities, [](float a, auto& sprite, const OpacityFilter* filter) {
        if (!filter || filter->image)
            sprite->color.a = a;
    });
}

} // namespace duskmere::graphics::opacity
