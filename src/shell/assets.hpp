#pragma once
// The built page, compiled into the executable (see tools/embed-assets).
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "shell/response.hpp"

namespace lumora::shell {

struct Asset {
  const char* path;           // absolute request path, "/index.html"
  const char* content_type;   // sent with the response
  const unsigned char* data;  // Brotli-compressed bytes
  std::size_t size;
  std::size_t original_size;
};

extern const Asset kAssets[];
extern const std::size_t kAssetCount;

// The asset that answers a request path: percent-decoded, one trailing "/"
// dropped, empty meaning index.html; then the path, path + ".html",
// path + "/index.html", and finally the entry document.
const Asset* find_asset(std::string_view request_path);

// The asset's bytes, decompressed.
std::optional<std::string> asset_bytes(const Asset& asset);

// Sent with every asset. Scripts, styles and fonts come only from the
// application's own scheme (no inline script: the bridge's start-up script
// is injected by the shell, not by the page); images from it, data: and
// blob:; the page talks only to its own scheme (the command bridge). Nothing
// else: no remote origin, no frames, no plug-ins, no forms.
inline constexpr const char* kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self'; font-src 'self'; img-src 'self' data: blob:; "
    "connect-src 'self'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// What a request for one of the page's own files is answered with: the
// asset, or 404. Headers every page response carries belong here.
Response asset_response(std::string_view request_path);

// "%2F" → "/"; malformed escapes are kept as they stand.
std::string percent_decode(std::string_view text);

}  // namespace lumora::shell
