#pragma once
#include <cstdint>
#include <optional>
#include <string>

#include "platform/services.hpp"
#include "support/json.hpp"
#include "support/result.hpp"

namespace lumora::printing {

// The part of the photo to print, in pixels of the photo as seen upright.
struct Crop {
  std::uint32_t x = 0, y = 0;
  std::uint32_t width = 0, height = 0;
};

struct SheetRequest {
  std::string dataUrl;
  double paperWidthIn = 0;
  double paperLengthIn = 0;
  std::optional<double> photoWidthCm;
  std::optional<double> photoLengthCm;
  std::uint32_t copies = 0;
  double marginCm = 0;
  double borderIn = 0;
  std::string printer;
  std::string colorMode;
  // When set, the photo is this file and `dataUrl` is not used.
  std::string path;
  // When set, only this part of the photo is fitted into each cell; it must
  // lie inside the photo.
  std::optional<Crop> crop;
  // Hairlines along the cells' edges, for cutting the copies apart.
  bool cutGuides = false;
};

Result<Json> print_sheet(const platform::Services& services, const SheetRequest& request);
Result<Json> print_qr(const platform::Services& services, const std::string& dataUrl, const std::string& printer);
Result<Json> list_printers(const platform::Services& services);

}  // namespace lumora::printing
