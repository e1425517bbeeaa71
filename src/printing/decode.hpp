#pragma once
// Decoding an image file's bytes, with the format recognised from the content.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/files.hpp"
#include "printing/image.hpp"
#include "support/result.hpp"

namespace lumora::printing {

enum class ImageFormat { Png, Jpeg };

struct ImageInfo {
  ImageFormat format;
  // As displayed: after the EXIF orientation is applied.
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  // EXIF orientation 1..8 (JPEG only; 1 when absent).
  int orientation = 1;
};

// Reads the header only; refuses unknown formats, and PNGs over kMaxPixels
// (decoded at full size always). A JPEG's limit applies when it is decoded.
Result<ImageInfo> probe_image(std::span<const std::uint8_t> bytes);

// Decodes upright (EXIF orientation applied) to 8-bit RGB or RGBA. When
// `min_width`/`min_height` are set, a JPEG is decoded at the smallest DCT
// scale (1/8, 2/8 … 1) that still keeps at least that many pixels in each
// displayed direction: enough for a later resampling to that size, at a
// fraction of the decoding time and memory. kMaxPixels limits what is
// decoded, so a panorama over it prints when a reduced scale brings it under.
// Warnings that lose no pixels are not errors; a file that ends early or
// whose picture data is corrupt is, with a text an operator can pass on.
Result<Image> decode_image(std::span<const std::uint8_t> bytes, std::uint32_t min_width = 0,
                           std::uint32_t min_height = 0);

// The part of a picture decode_region was asked for, with some pixels
// around it, and where that part lies in the whole picture decoded at the
// same scale (all upright).
struct DecodedPart {
  Image image;
  std::uint32_t x = 0, y = 0;
  std::uint32_t whole_width = 0, whole_height = 0;
};

// As decode_image, but a JPEG only decodes the rows and columns that `part`
// (in the photo's own upright pixels, inside the photo) needs at the chosen
// scale, plus a margin: a passport photo cropped from a camera photo skips
// the colour conversion and the pixels of the part left out. The margin keeps
// the part's own pixels exactly as a whole decode gives them (the smoothing
// of subsampled colour treats the decoded part's edges as the picture's
// edges). A PNG is decoded whole.
Result<DecodedPart> decode_region(std::span<const std::uint8_t> bytes, const PixelRect& part,
                                  std::uint32_t min_width = 0, std::uint32_t min_height = 0);

// A photo file opened once, for probe_image and decode_image's work without a
// copy of the whole file: a JPEG's header and EXIF block are read from its
// first piece, and its picture data streams through the decoder a piece at a
// time. A PNG, or a JPEG whose header runs past the first piece, is read
// whole. Probing and decoding the same opened file cannot see two versions of
// a file replaced meanwhile.
class PhotoFile {
 public:
  static Result<PhotoFile> open(const std::string& path);
  // As probe_image.
  Result<ImageInfo> probe();
  // As decode_image; once per opened file. `rows`, when given, is told of
  // the rows as they are written where the decoder makes them one after
  // another in their final place (a JPEG decoded by libjpeg that needs no
  // turning), and not at all otherwise.
  Result<Image> decode(std::uint32_t min_width = 0, std::uint32_t min_height = 0, RowWatcher* rows = nullptr);
  // As decode_region; once per opened file, instead of decode.
  Result<DecodedPart> decode_region(const PixelRect& part, std::uint32_t min_width = 0, std::uint32_t min_height = 0);

 private:
  PhotoFile(platform::FileReader reader, std::vector<std::uint8_t> head, bool whole);
  Result<DecodedPart> decode_part(const std::optional<PixelRect>& part, std::uint32_t min_width,
                                  std::uint32_t min_height, RowWatcher* rows = nullptr);
  // Reads the rest of the file onto the first piece.
  Result<void> read_whole();
  bool streams() const;

  platform::FileReader reader_;
  std::vector<std::uint8_t> bytes_;  // the first piece, or the whole file
  bool whole_;
  bool decoded_ = false;
};

// The EXIF orientation of a JPEG (1..8), 1 when it has none.
int jpeg_orientation(std::span<const std::uint8_t> bytes);

// `image` turned upright from EXIF orientation `orientation`.
Image apply_orientation(Image src, int orientation);

}  // namespace lumora::printing
