// The presence plugin only prepares its client: one resource, no systems, nothing connected.
#include "libs/presence/presence.hpp"

#include "engine/app/app.hpp"

#include <gtest/gtest.h>

namespace presence_test {

using namespace engine::app;
using norrick_discord::ConnectionState;
using norrick_discord::DiscordClient;
using norrick_discord::DiscordGamePlugin;

// Counts across the listed schedules, so a system added to one of them shows up in the total.
std::size_t total_systems(App& app) {
    std::size_t n = 0;
    for (auto label : {Startup, First, PreUpdate, StateTransition, FixedUpdate, Update, PostUpdate, Last})
        n += app.system_names(label).size();
    return n;
}

TEST(DiscordGamePlugin, StoresAnUnconnectedClientForTheIdentifierAndNothingElse) {
    App app;
    // Compared as a difference, since a bare App may bring systems of its own.
    const auto systems_before = total_systems(app);
    // The largest 64-bit value: an identifier narrowed on its way to the client would no longer
    // match.
    app.add_plugins(DiscordGamePlugin{0xFFFF'FFFF'FFFF'FFFFull});
    EXPECT_EQ(app.plugin_names(), (std::vector<std::string>{"norrick_discord::DiscordGamePlugin"}));
    EXPECT_EQ(total_systems(app), systems_before);
    // Frames run before the checks, so they also show that updating neither connects the client
    // nor queues a message.
    for (int i = 0; i < 2; ++i) app.update();
    const auto& client = app.world().resource<DiscordClient>().client;
    EXPECT_EQ(client.application_id(), 0xFFFF'FFFF'FFFF'FFFFull);
    EXPECT_EQ(client.state(), ConnectionState::Disconnected);
    EXPECT_EQ(client.pending_messages(), 0u);
}

TEST(DiscordGamePlugin, ReplacesAnEarlierClient) {
    App app;
    // Inserted first with identifier 1; finding 42 afterwards shows that the plugin overwrites a
    // resource already there.
    app.insert_resource(DiscordClient{norrick_discord::PresenceClient(1)});
    app.add_plugins(DiscordGamePlugin{42});
    EXPECT_EQ(app.world().resource<DiscordClient>().client.application_id(), 42u);
}

} // namespace presence_test
