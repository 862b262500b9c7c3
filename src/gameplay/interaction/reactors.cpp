/*
 * Answers InteractionRequested messages in the explore world. Both systems read the same message
 * type and pick out their own kind, so a new InteractionKind gets no answer until a reactor for it
 * exists and is registered.
 */
#include "src/gameplay/interaction/reactors.hpp"

#include "src/assets/setup.hpp"
#include "src/gameplay/items/screen_state.hpp"
#include "src/interface/components/widgets/transient_text.hpp"

namespace duskmere::gameplay::interaction::reactors {

void on_open_container(engine::ecs::MessageReader<InteractionRequested> requests,
                       engine::ecs::Commands commands) {
    for (const InteractionRequested* request : requests.read())
        if (request->kind == InteractionKind::OpenContainer)
            commands.write_message(items::interaction::OpenTransferScreen{request->target});
}

void on_talk(engine::ecs::MessageReader<InteractionRequested> requests,
             engine::ecs::Res<assets::setup::AssetHandles> assets,
             engine::ecs::Query<const engine::ecs::Transform&, const items::interaction::Barks&> speakers,
             engine::ecs::Commands commands) {
    for (const InteractionRequested* request : requests.read()) {
        if (request->kind != InteractionKind::Talk)
            continue;
        // The target is only an entity id, so it may lack barks or a transform by now; such a
        // request is dropped.
        const auto speaker = speakers.get(request->target);
        if (!speaker)
            continue;
        const auto& [transform, barks] = *speaker;
        // front() on an empty vector is undefined, so a speaker without lines must be skipped
        // here.
        if (barks.lines.empty())
            continue;
        interface::components::widgets::spawn_transient_text(
            commands, *assets, barks.lines.front(), engine::render::Color::WHITE, transform.translation.x,
            transform.translation.y);
    }
}

} // namespace duskmere::gameplay::interaction::reactors
