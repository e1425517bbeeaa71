#pragma once
// The host's own settings file (platform::settings_path() says where it is).
// Everything the operator configures lives in the page.
#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace lumora {

struct Settings {
  // Vendor service origin, https, no trailing slash.
  std::string vendorBaseUrl;
  // Set when the file named a base address we cannot use; vendor commands
  // answer with it instead of sending anything.
  std::optional<std::string> vendorBaseUrlError;
  // Extra certificate authorities (PEM) to trust for the vendor service.
  std::string caFile;
  // "cups" or "shell"; empty means the platform default.
  std::string printBackend;
  // The web view's inspector and console, for support work only: with them
  // anyone at the counter could walk past the page's passcode lock.
  bool developerTools = false;
  // Every vendor request: how long reaching the service (name, TCP, TLS) may
  // take, and how long the exchange may go without a byte moving either way.
  // A large download that keeps moving is never cut. Tests shorten both.
  std::chrono::milliseconds vendorConnectLimit{15'000};
  std::chrono::milliseconds vendorStallLimit{60'000};
};

struct LoadedSettings {
  Settings settings;
  // A file that exists but cannot be used; the defaults are in force.
  std::optional<std::string> warning;
};

// Reads the file at `path`; a missing file gives the defaults silently.
LoadedSettings load_settings(const std::filesystem::path& path);

// Checks a configured vendor base address; empty optional when usable.
std::optional<std::string> check_vendor_base_url(const std::string& url);

}  // namespace lumora
