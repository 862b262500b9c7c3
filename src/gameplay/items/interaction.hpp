#pragma once
// What the player can interact with, and how.
#include "engine/reflect/declare.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace duskmere::gameplay::items::interaction {

enum class InteractionKind : std::uint8_t { OpenContainer, Talk };
DUSKMERE_REFLECT_DECLARE(InteractionKind)

// `verb` is the prompt word ("Open", "Talk"); `label` names the thing (a template id).
struct Interactable {
    InteractionKind kind = InteractionKind::OpenContainer;
    std::string verb;
    std::string label;
};

// The lines a character says when talked to.
struct Barks {
    std::vector<std::string> lines;
};

} // namespace duskmere::gameplay::items::interaction
