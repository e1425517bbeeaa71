#pragma once
// Where the web view may go. The page is the application, so the view never
// leaves it: every navigation but to the page's own origin is refused, and
// the few that the operator plainly meant for the outside world (a link
// opened in a new window, or Ctrl/Shift-clicked) go to the system's handler
// when they are web, mail or phone addresses.
#include <string>
#include <string_view>

namespace lumora::shell {

// http, https, mailto and tel addresses only (scheme in any case).
bool is_external_url(std::string_view url);

class NavigationPolicy {
 public:
  enum class Kind {
    Navigation,  // the view would load the target
    NewWindow,   // the page asked for a second window
    Response,    // a response arrived for a load already allowed
  };
  struct Request {
    Kind kind;
    std::string_view target;
    bool link_clicked = false;
    bool modifier_held = false;  // Ctrl or Shift
  };
  enum class Verdict {
    Allow,
    Refuse,
    RefuseAndOpenOutside,  // refuse, and hand the target to the system's handler
  };

  // `origin` without a trailing slash, e.g. "lumora://app".
  explicit NavigationPolicy(std::string origin) : own_prefix_(std::move(origin) + "/") {}

  Verdict decide(const Request& request) const;

 private:
  std::string own_prefix_;
};

}  // namespace lumora::shell
