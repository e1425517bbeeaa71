/*
 * Turns a request path into a response from the table of Brotli-compressed files built into the
 * executable. asset_response looks the path up, decompresses the match on each request and adds
 * the content security policy. Unknown paths get the entry document, so a 404 is left for a table
 * without one or for data that fails to decompress.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include <string>

namespace lumora::shell {
namespace {

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

const Asset* exact(std::string_view key) {
  for (std::size_t i = 0; i < kAssetCount; ++i) {
    if (key == kAssets[i].path) return &kAssets[i];
  }
  return nullptr;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Two characters must follow the "%": "%2F" gives 2 * 16 + 15 = 47, "/", while "%2" is kept.
    // Output is not decoded again, so "%252F" becomes "%2F".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = hex(text[i + 1]);
      const int lo = hex(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

const Asset* find_asset(std::string_view request_path) {
  std::string path = percent_decode(request_path);
  if (!path.empty() && path.back() == '/') path.pop_back();
  if (path.empty() || path == "/") path = "/index.html";  // "/" and "" both name the entry document
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (const Asset* a = exact(path)) return a;
  if (const Asset* a = exact(path + ".html")) return a;
  if (const Asset* a = exact(path + "/index.html")) return a;
  return exact("/index.html");
}

std::optional<std::string> asset_bytes(const Asset& asset) {
  std::string out(asset.original_size, '\0');
  std::size_t decoded = out.size();
  // `decoded` goes in as the buffer's capacity and comes out as the length written; a shorter
  // result counts as failure too.
  if (BrotliDecoderDecompress(asset.size, asset.data, &decoded, reinterpret_cast<std::uint8_t*>(out.data())) !=
          BROTLI_DECODER_RESULT_SUCCESS ||
      decoded != asset.original_size) {
    return std::nullopt;
  }
  return out;
}

Response asset_response(std::string_view request_path) {
  const Asset* asset = find_asset(request_path);
  auto bytes = asset ? asset_bytes(*asset) : std::nullopt;
  if (!bytes) return Response{404, "text/plain", "Not found", {{"Content-Security-Policy", kContentSecurityPolicy}}};
  return Response{200, asset->content_type, std::move(*bytes), {{"Content-Security-Policy", kContentSecurityPolicy}}};
}

}  // namespace lumora::shell
