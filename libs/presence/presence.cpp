/*
 * Builds the presence client around one heap-allocated state that copies of the client share, and
 * stores it as a resource.
 */
#include "libs/presence/presence.hpp"

#include "engine/app/app.hpp"

namespace norrick_discord {

PresenceClient::PresenceClient(std::uint64_t application_id)
    : application_id_(application_id), shared_(std::make_shared<Shared>()) {}

void DiscordGamePlugin::build(engine::app::App& app) {
    app.insert_resource(DiscordClient{PresenceClient(application_id)});
}

} // namespace norrick_discord
