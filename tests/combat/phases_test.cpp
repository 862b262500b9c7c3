// The begin and complete phases of casts in combat: when each runs, what holds the complete phase
// back, and how a cast ends.
#include <algorithm>

#include "phase_fixture.hpp"

namespace cast_test {

using engine::log::Level;
using ActionTargetKind = ActionTarget;

// Keeps the sink's order, so comparing the result with a list checks the order of the phases, how
// often each ran and its action count. Other Info lines are dropped and can change freely.
std::vector<std::string> phase_lines(const engine::log::CaptureSink& sink) {
    std::vector<std::string> out;
    for (const std::string& l : lines(sink, Level::Info))
        if (l.starts_with("Executing begin_phase") || l.starts_with("Executing complete_phase"))
            out.push_back(l);
    return out;
}

TEST(Phases, AnImmediateCastWithoutAnimationRunsBothPhasesInItsFirstFrame) {
    PhaseWorld w;
    // The phases act on different entities so each can be checked alone: the heal takes the caster
    // from 10 to 12, the hit takes the target from 10 to 7.
    w.add(quick("mend", {heal(ActionTarget::Caster, "2")}, {hit(ActionTarget::SelectedTile, "3")}));
    w.add(quick("nothing", {}, {}));
    const Entity caster = w.wounded(1, 1), target = w.wounded(3, 1);
    engine::log::CaptureSink sink;
    w.cast(caster, "mend", at(3, 1));
    EXPECT_EQ(w.hp(caster), 12);
    EXPECT_EQ(w.hp(target), 7);
    EXPECT_TRUE(w.pending().empty());
    EXPECT_FALSE(w.get<CastingAbility>(caster));

    w.cast(caster, "nothing", at(3, 1));
    EXPECT_TRUE(w.pending().empty());
    // An empty begin phase logs nothing, while an empty complete phase still logs with 0 actions,
    // so the second cast adds one line, not two.
    EXPECT_EQ(phase_lines(sink),
              (std::vector<std::string>{"Executing begin_phase for ability pending_0 (1 actions)",
                                        "Executing complete_phase for ability pending_0 (1 actions)",
                                        "Executing complete_phase for ability pending_1 (0 actions)"}));
}

TEST(Phases, TheCastAnimationHoldsTheCompletePhaseUntilItHasPlayed) {
    PhaseWorld w;
    AbilityDef smash = ability("smash");
    smash.complete_phase = {hit(ActionTarget::SelectedTile, "4")};
    w.add(smash);
    const Entity caster = w.wounded(1, 1), target = w.wounded(2, 1);
    w.cast(caster, "smash", at(2, 1));
    // The checks come before each update, so the cast must still be waiting after two extra frames
    // with the override in place.
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_TRUE(w.record(caster));
        EXPECT_EQ(w.record(caster)->state, PendingAbilityState::awaiting_resolution());
        EXPECT_EQ(w.hp(target), 10);
        w.app.update();
    }
    // The animation player takes the override away when the animation has played.
    w.world().remove<AnimationOverride>(caster);
    // The second update would expose a repeated complete phase: one hit leaves 10 - 4 = 6, two
    // would leave 2.
    w.app.update();
    w.app.update();
    EXPECT_EQ(w.hp(target), 6) << "once";
    EXPECT_TRUE(w.pending().empty());
    EXPECT_FALSE(w.get<CastingAbility>(caster));
}

TEST(Phases, ACasterGoneWhileItsAnimationPlaysAndADefinitionGoneAtResolutionBothEndTheCast) {
    PhaseWorld w;
    AbilityDef smash = ability("smash");
    smash.complete_phase = {hit(ActionTarget::SelectedTile, "4")};
    w.add(smash);
    const Entity caster = w.wounded(1, 1), target = w.wounded(2, 1);
    w.cast(caster, "smash", at(2, 1));
    // Despawning takes the override away with the caster. The complete phase still runs and hits
    // the target, which starts the second half at 6.
    w.world().despawn(caster);
    w.app.update();
    EXPECT_EQ(w.hp(target), 6);
    EXPECT_TRUE(w.pending().empty());

    const Entity second = w.wounded(3, 1);
    w.cast(second, "smash", at(2, 1));
    ASSERT_TRUE(w.record(second));
    // The erase has to follow the cast, so that the lookup fails at resolution and not when the
    // cast is made.
    w.world().resource_mut<duskmere::assets::setup::AssetHandles>().abilities.erase("smash");
    w.world().remove<AnimationOverride>(second);
    engine::log::CaptureSink sink;
    w.app.update();
    EXPECT_EQ(lines(sink, Level::Warn), std::vector<std::string>{"Ability asset not found for smash"});
    EXPECT_EQ(w.hp(target), 6) << "no action ran";
    EXPECT_TRUE(w.pending().empty());
    EXPECT_FALSE(w.get<CastingAbility>(second));
}

TEST(Phases, ACastStartedOverOneInFlightBeginsAndAnUnpaidOneDoesNot) {
    PhaseWorld w;
    AbilityDef charge = quick("charge", {heal(ActionTarget::Caster, "1")}, {});
    // The charge stays pending after its first frame, which leaves a cast in flight for the jab to
    // replace.
    charge.execution = {abilities::execution::ChargedAbilityDef{2, {}, {}, {}, {}}};
    w.add(charge);
    w.add(quick("jab", {heal(ActionTarget::Caster, "1")}, {}));
    const Entity caster = w.wounded(1, 1);
    w.cast(caster, "charge", at(2, 1));
    EXPECT_EQ(w.hp(caster), 11);
    // The caster still carries the charge's cast here. A begin phase skipped for that reason would
    // leave health at 11.
    w.cast(caster, "jab", at(2, 1));
    EXPECT_EQ(w.hp(caster), 12) << "the replacing cast ran its begin phase";

    const Entity broke = w.wounded(3, 3);
    // Without this component the cost can't be paid. Had the begin phase run anyway, its heal
    // would show as 11.
    w.world().remove<ActionPointState>(broke);
    w.cast(broke, "jab", at(2, 1));
    EXPECT_EQ(w.hp(broke), 10);
    w.app.update();
    EXPECT_FALSE(w.get<CastingAbility>(broke)) << "the failed cast is cleaned up";
    // The jab that replaced the charge has resolved and the unpaid one is gone, but the replaced
    // charge keeps its record.
    EXPECT_EQ(w.pending().size(), 1u) << "only the charge is left";
}

} // namespace cast_test
