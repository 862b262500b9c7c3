#pragma once
// The game's link to the Discord presence service. The game only prepares the client: nothing
// connects it and nothing is ever sent, so building it has no side effects.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace engine::app {
class App;
}

namespace norrick_discord {

enum class ConnectionState : std::uint8_t { Disconnected, Connecting, Connected };

// A presence-service client for one application. Construction only records the identifier and
// sets up the (empty) outgoing queue and the state shared with a future connection; no socket,
// pipe or thread is opened.
class PresenceClient {
public:
    explicit PresenceClient(std::uint64_t application_id);

    std::uint64_t application_id() const { return application_id_; }
    ConnectionState state() const { return shared_->state; }
    // Messages waiting for a connection; nothing in the game queues any.
    std::size_t pending_messages() const { return outgoing_.size(); }

private:
    struct Shared {
        ConnectionState state = ConnectionState::Disconnected;
    };
    std::uint64_t application_id_;
    std::vector<std::string> outgoing_;
    std::shared_ptr<Shared> shared_;
};

// Resource holding the game's presence client; it lives as long as the world.
struct DiscordClient {
    PresenceClient client;
};

// Creates the client for `application_id` and stores it as the DiscordClient resource, replacing
// any earlier one. Adds no system, message or schedule.
struct DiscordGamePlugin {
    std::uint64_t application_id;
    void build(engine::app::App& app);
};

} // namespace norrick_discord
