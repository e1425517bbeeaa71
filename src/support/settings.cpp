/*
 * Lays the values of a JSON settings file over built-in defaults and checks the vendor address
 * that results. A file that cannot be parsed, or a value of the wrong kind, leaves a warning and
 * the default in force. An address that fails check_vendor_base_url stays in the settings with its
 * error text stored beside it.
 */
#include "support/settings.hpp"

#include <fstream>
#include <sstream>

#include "support/json.hpp"

#ifndef LUMORA_DEFAULT_VENDOR_BASE_URL
#define LUMORA_DEFAULT_VENDOR_BASE_URL "https://vendor.lumora.invalid"
#endif

namespace lumora {

std::optional<std::string> check_vendor_base_url(const std::string& url) {
  const std::string scheme = "https://";
  // A text shorter than the scheme compares unequal, and the size test refuses the scheme with
  // nothing after it.
  if (url.compare(0, scheme.size(), scheme) != 0 || url.size() == scheme.size()) {
    return "The vendor service address \"" + url + "\" is not an https address";
  }
  if (url.back() == '/') {
    return "The vendor service address \"" + url + "\" must not end with a slash";
  }
  const std::string rest = url.substr(scheme.size());
  // With the scheme cut off, host:8443 passes, while host/v1, user@host and host?x are refused.
  if (rest.find_first_of("/?#@ \t\r\n") != std::string::npos) {
    return "The vendor service address \"" + url + "\" must be an origin (scheme, host and port only)";
  }
  return std::nullopt;
}

LoadedSettings load_settings(const std::filesystem::path& path) {
  LoadedSettings out;
  out.settings.vendorBaseUrl = LUMORA_DEFAULT_VENDOR_BASE_URL;

  std::ifstream in(path, std::ios::binary);
  if (!in) return out;
  std::stringstream buffer;
  buffer << in.rdbuf();

  // The last argument turns exceptions off: broken text comes back as a discarded value.
  Json doc = Json::parse(buffer.str(), nullptr, false);
  if (doc.is_discarded() || !doc.is_object()) {
    out.warning =
        "lumora-desktop: ignoring settings file " + path.string() + ": it is not a JSON object; using the defaults";
    return out;
  }
  // An absent or null key counts as success and leaves `into` as it was, so the default stands.
  auto text = [&](const char* key, std::string& into) -> bool {
    auto it = doc.find(key);
    if (it == doc.end() || it->is_null()) return true;
    if (!it->is_string()) {
      out.warning = std::string("lumora-desktop: settings file ") + path.string() + ": \"" + key +
                    "\" must be a string; using its default";
      return false;
    }
    into = it->get<std::string>();
    return true;
  };
  text("vendorBaseUrl", out.settings.vendorBaseUrl);
  text("caFile", out.settings.caFile);
  text("printBackend", out.settings.printBackend);
  if (auto it = doc.find("developerTools"); it != doc.end() && !it->is_null()) {
    if (it->is_boolean()) {
      out.settings.developerTools = it->get<bool>();
    } else {
      out.warning = "lumora-desktop: settings file " + path.string() +
                    ": \"developerTools\" must be true or false; using its default";
    }
  }
  // Runs after the merge, so it sees the address in force, configured or default.
  out.settings.vendorBaseUrlError = check_vendor_base_url(out.settings.vendorBaseUrl);
  return out;
}

}  // namespace lumora
