/*
 * Animates a stat bar by queueing tweens on elements looked up by id. The bar is retargeted at
 * once, its backing later, and the label counts up or down on its own tween. Tweens and removals
 * go through the command queue, while the present widths are read directly from the nodes, so an
 * animation starts from the width the node has at the time of the call.
 */
#include "src/interface/components/tools/stat_bar_tweener.hpp"

#include "libs/tween/commands.hpp"
#include "libs/tween/components.hpp"
#include "src/graphics/tweens/tweens.hpp"

#include <fmt/format.h>

#include <cmath>
#include <string>

namespace duskmere::interface::components::tools::stat_bar_tweener {

using engine::app::Duration;
using graphics::tweens::NodeWidthPercentTween;
using graphics::tweens::TweenIntegerText;
using norrick_tween::EaseKind;
using norrick_tween::Tween;
using norrick_tween::TweenTarget;

namespace {

// The bar arrives 0.4 s after the call; the backing waits 0.25 s and then follows in 0.3 s.
const Duration BAR_DURATION = Duration::from_secs_f32(0.4f);
constexpr Duration BACKING_DELAY = Duration::from_millis(250);
// Counted from the call, the backing arrives at 0.25 + 0.3 = 0.55 s, 0.15 s after the bar.
const Duration BACKING_DURATION = Duration::from_secs_f32(0.3f);
constexpr Duration LABEL_DURATION = Duration::from_millis(300);

} // namespace

bool StatBarTweener::restart_width_tween(std::string_view id, float percentage, Duration delay,
                                         Duration duration) {
    const auto entity = elements->get(id);
    if (!entity)
        return false;
    const auto node = nodes.get(*entity);
    if (!node || node->width.kind != engine::ui::Val::Percent)
        return false;
    // Queued before the spawn, so the removal cannot reach the new tween.
    norrick_tween::commands::remove_tweens<NodeWidthPercentTween>(commands, *entity);
    // The tween is an entity of its own that points at the element. Its start is the width read
    // above: a bar caught at 70 on its way from 100 to 50 moves on from 70 without a jump.
    commands.spawn(TweenTarget{*entity},
                   Tween<NodeWidthPercentTween>::between(node->width.value, percentage, duration,
                                                         EaseKind::ExponentialInOut)
                       .with_delay(delay));
    return true;
}

void StatBarTweener::animate_bar(std::string_view name, float percentage) {
    // A stat with a maximum of 0 gives no sensible percentage; a NaN or infinite width would
    // poison the layout, so the bars stay where they are.
    if (!std::isfinite(percentage))
        return;
    // Without a usable bar the backing is not touched, so it cannot move alone.
    if (!restart_width_tween(name, percentage, Duration::zero(), BAR_DURATION))
        return;
    // The result is ignored: a bar without a backing still animates.
    restart_width_tween(fmt::format("{}_backing", name), percentage, BACKING_DELAY, BACKING_DURATION);
}

// The label does not depend on the bar: with a percentage that is not finite, or with no bar
// element, it still counts to its new value.
void StatBarTweener::animate_stat(std::string_view name, float label, float percentage) {
    animate_bar(name, percentage);
    const auto entity = elements->get(fmt::format("stat_bar_{}_label", name));
    if (!entity)
        return;
    norrick_tween::commands::update_tween(commands, norrick_tween::UpdateTween<TweenIntegerText>{
                                                        .target = *entity,
                                                        .user_data = norrick_tween::UserDataUpdate::keep(),
                                                        .end = label,
                                                        .duration = LABEL_DURATION,
                                                        .easing = EaseKind::Linear,
                                                    });
}

// The cast to float is exact up to 16,777,216; larger values may be rounded.
void StatBarTweener::animate_stat_int(std::string_view name, std::int32_t label, float percentage) {
    animate_stat(name, static_cast<float>(label), percentage);
}

} // namespace duskmere::interface::components::tools::stat_bar_tweener
