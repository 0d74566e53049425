/*
 * Walks the table once, asking each eligible back end for a display, and returns the first one
 * made with an empty message. When none is made, the list of those tried decides the wording: a
 * name that left nothing to try, a single back end whose variable is unset, or the general list of
 * needs and values.
 */
#include "saver/show_backend_choice.h"

namespace saver {
namespace {

std::string Joined(const std::vector<std::string>& parts, const char* between) {
  std::string joined;
  for (const std::string& part : parts) {
    if (!joined.empty()) joined += between;
    joined += part;
  }
  return joined;
}

}  // namespace

BackendChoice ChooseShowBackend(const std::vector<ShowBackend>& backends, bool hosted, const std::string& named,
                                const std::function<const char*(const char*)>& environment) {
  BackendChoice choice;
  std::vector<const ShowBackend*> tried;
  std::vector<std::string> known;
  for (const ShowBackend& backend : backends) {
    known.push_back(backend.name);
    if (hosted && !backend.drawsInHostWindows) continue;
    // A name overrides byDefault altogether, so a named back end is tried even where its byDefault
    // would say no. Without a name, an entry is skipped only if it has a byDefault and that
    // returns false.
    if (!named.empty() ? backend.name != named : backend.byDefault && !backend.byDefault()) continue;
    tried.push_back(&backend);
    if ((choice.display = backend.create())) return choice;
  }
  if (!named.empty() && tried.empty()) {
    bool exists = false;
    // A name that is in the table yet was not tried can only have been dropped by the host rule
    // above, which tells the two messages apart.
    for (const ShowBackend& backend : backends) exists = exists || backend.name == named;
    choice.message = exists ? "the show in a screen-saver host's window cannot run on " + named +
                                  " (PELMORA_BACKEND=" + named + ")"
                            : "PELMORA_BACKEND=" + named + " names no window system the show knows (" +
                                  Joined(known, ", ") + ")";
    return choice;
  }
  std::vector<std::string> needs;
  std::vector<std::string> where;
  for (const ShowBackend* backend : tried) {
    needs.push_back(backend->needs);
    const char* value = environment(backend->variable.c_str());
    where.push_back(backend->variable + "=" + (value != nullptr && *value != '\0' ? value : "(not set)"));
  }
  // Only a lone back end gets the shorter wording; an empty value counts as unset, as in the list
  // above.
  if (tried.size() == 1) {
    const char* value = environment(tried.front()->variable.c_str());
    if (value == nullptr || *value == '\0') {
      choice.message = "the show needs " + needs.front() + ", and " + tried.front()->variable + " is not set";
      return choice;
    }
  }
  choice.message = "the show needs " + Joined(needs, " or ") + ", and none answers (" + Joined(where, ", ") + ")";
  return choice;
}

}  // namespace saver
