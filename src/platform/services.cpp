/*
 * Fills the service bundle; the print factory captures its own settings copy, so later changes to
 * `s.settings` do not reach it.
 */
#include "platform/services.hpp"

namespace lumora::platform {

Services default_services(const Settings& settings) {
  Services s;
  s.settings = settings;
  s.print_services = [settings] { return make_print_services(settings); };
  s.secret_store = [] { return make_secret_store(); };
  return s;
}

}  // namespace lumora::platform
