/*
 * Picks one screen for the picture, then gives each listed screen its role by comparing it with
 * the chosen one. The choice falls through from name to primary to first usable, and its index
 * then marks the same place in the roles.
 */
#include "saver/screen_policy.h"

namespace saver {
namespace {

bool Usable(const Screen& screen) { return screen.width > 0 && screen.height > 0; }

// Edges may touch, so a screen of the same place and size counts as inside. The sums are widened
// first: 2147483100 + 600 would overflow an int.
bool Inside(const Screen& inner, const Screen& outer) {
  return inner.group == outer.group && inner.x >= outer.x && inner.y >= outer.y &&
         static_cast<long long>(inner.x) + inner.width <= static_cast<long long>(outer.x) + outer.width &&
         static_cast<long long>(inner.y) + inner.height <= static_cast<long long>(outer.y) + outer.height;
}

std::optional<size_t> PictureScreen(const std::vector<Screen>& screens, const std::string& keep) {
  if (!keep.empty()) {
    for (size_t i = 0; i < screens.size(); ++i)
      if (Usable(screens[i]) && screens[i].name == keep) return i;
  }
  for (size_t i = 0; i < screens.size(); ++i)
    if (Usable(screens[i]) && screens[i].primary) return i;
  for (size_t i = 0; i < screens.size(); ++i)
    if (Usable(screens[i])) return i;
  return std::nullopt;
}

}  // namespace

ScreenPlan PlanScreens(const std::vector<Screen>& screens, const std::string& keep) {
  ScreenPlan plan;
  plan.picture = PictureScreen(screens, keep);
  plan.roles.assign(screens.size(), ScreenRole::kNone);
  // Here no screen is usable, so all keep kNone and the picture's index, which is empty, is not
  // dereferenced.
  if (!plan.picture) return plan;
  const Screen& picture = screens[*plan.picture];
  for (size_t i = 0; i < screens.size(); ++i) {
    if (i == *plan.picture) {
      plan.roles[i] = ScreenRole::kPicture;
    } else if (Usable(screens[i]) && !Inside(screens[i], picture)) {
      plan.roles[i] = ScreenRole::kBlack;
    }
  }
  return plan;
}

}  // namespace saver
