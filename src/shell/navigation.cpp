/*
 * Sorts what a web view asks for into loading, refusing, or refusing while the address goes to the
 * system, with the scheme test as the last gate before anything leaves.
 */
#include "shell/navigation.hpp"

#include <cctype>

namespace lumora::shell {

bool is_external_url(std::string_view url) {
  const auto colon = url.find(':');
  if (colon == std::string_view::npos) return false;
  std::string scheme(url.substr(0, colon));
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme == "http" || scheme == "https" || scheme == "mailto" || scheme == "tel";
}

NavigationPolicy::Verdict NavigationPolicy::decide(const Request& request) const {
  if (request.kind == Kind::Response) return Verdict::Allow;
  const bool meant_outside = request.link_clicked && request.modifier_held;
  const bool own = request.target.substr(0, own_prefix_.size()) == own_prefix_;
  if (request.kind == Kind::Navigation && own && !meant_outside) return Verdict::Allow;
  if ((request.kind == Kind::NewWindow || meant_outside) && is_external_url(request.target)) {
    return Verdict::RefuseAndOpenOutside;
  }
  return Verdict::Refuse;
}

}  // namespace lumora::shell
