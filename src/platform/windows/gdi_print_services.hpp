#pragma once
// The "gdi" print backend, the default on Windows: the printers the spooler
// lists, and the host's own rasters (photo sheets, QR codes) drawn into a
// printer device context whose DEVMODE states the paper, orientation, colour
// and one copy, at the device's resolution and the raster's physical size.
// Files the host did not draw at a stated density (an order's documents,
// images among them) keep the shell route: the application registered for
// the file prints it.
#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/print_services.hpp"

namespace lumora::platform::windows {

// A paper as the printer's driver lists it (DeviceCapabilities), in tenths
// of a millimetre as fed: width across, length down.
struct DriverPaper {
  WORD id = 0;
  std::string name;
  long width = 0;
  long length = 0;
};

// What the job states in the printer's DEVMODE. A stated paper becomes the
// driver's own paper of that size (within a millimetre, either way
// round), else a standard Windows size, else a custom size; a sheet wider
// than long is that paper in landscape. Colour as chosen, one copy, full
// scale. No paper stated (0 × 0) leaves the printer's paper and orientation.
void apply_job_options(DEVMODEW& devmode, const PrintJobOptions& options, const std::vector<DriverPaper>& papers);

// The device's page as GetDeviceCaps gives it, in device units.
struct DevicePage {
  int dpiX = 0, dpiY = 0;
  int offsetX = 0, offsetY = 0;  // the unprintable margin: where the DC's origin lies on the paper
  int paperWidth = 0, paperHeight = 0;
};

// Where raster pixel edges fall in the device context: the raster at its
// physical size (`ppi` pixels per inch), from the paper's top-left corner
// when it was laid out for the paper, else centred on the paper.
struct RasterPlacement {
  double scaleX = 1, scaleY = 1;  // device units per raster pixel
  long originX = 0, originY = 0;  // raster (0, 0) in device coordinates
  // The device coordinate of the raster's column or row edge `i` (0 … size):
  // neighbouring bands meet without a gap or an overlap.
  long x(std::uint32_t i) const;
  long y(std::uint32_t i) const;
};
RasterPlacement place_raster(std::uint32_t width, std::uint32_t height, int ppi, const DevicePage& page,
                             bool from_corner);

// The spooler calls that can fail on a working printer; tests replace them to
// see each failure handled.
struct GdiCalls {
  decltype(&::CreateDCW) create_dc = ::CreateDCW;
  decltype(&::StartDocW) start_doc = ::StartDocW;
};

std::unique_ptr<PrintServices> make_gdi_print_services(GdiCalls calls = {});

}  // namespace lumora::platform::windows
