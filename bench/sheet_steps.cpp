// Times each step of a sheet print on its own, in one process:
//   sheet_steps PHOTO.jpg [ROUNDS]
// Prints the median milliseconds per step for the A4 sheet of 20 copies.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "printing/data_url.hpp"
#include "printing/decode.hpp"
#include "printing/png_write.hpp"
#include "printing/resample.hpp"
#include "printing/sheet.hpp"
#include "support/base64.hpp"

using namespace lumora;
using namespace lumora::printing;
using Clock = std::chrono::steady_clock;

// Runs every step in each round, keeps one list of times per step, and reports medians only after
// the last round, so a slow first round shifts the result little. ROUNDS defaults to 5.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: sheet_steps PHOTO [ROUNDS]\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary | std::ios::ate);
  // The stream was opened at its end, so its position is the file's size; the seek back to 0 has
  // to come before the read.
  std::vector<std::uint8_t> file(static_cast<std::size_t>(in.tellg()));
  in.seekg(0);
  in.read(reinterpret_cast<char*>(file.data()), static_cast<std::streamsize>(file.size()));
  const std::string url = "data:image/jpeg;base64," + base64_encode(file);
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  const char* names[] = {"base64", "probe", "decode", "lanczos", "compose", "png"};
  std::vector<std::vector<double>> ms(6);
  for (int r = 0; r < rounds; ++r) {
    auto t = Clock::now();
    // Charges the time since the previous lap to one step and restarts the clock, so no work is
    // counted twice. The step number indexes both `ms` and `names`, so a new step needs its place
    // in each and in the loop that prints.
    auto lap = [&](int step) {
      const auto now = Clock::now();
      ms[step].push_back(std::chrono::duration<double, std::milli>(now - t).count());
      t = now;
    };
    auto bytes = data_url_bytes(url);
    lap(0);
    auto info = probe_image(*bytes);
    const SheetLayout layout = layout_sheet({8.27, 11.69, 3.5, 4.5, 20, 1, 0.5});
    const Fit fit = fit_photo(info->width, info->height, layout.cell_width, layout.cell_height);
    // Laying out the sheet and fitting the photo are counted with the probe, as no lap separates
    // them.
    lap(1);
    auto photo = decode_image(*bytes, fit.width, fit.height);
    lap(2);
    const Image small = resample_lanczos3(*photo, fit.width, fit.height);
    lap(3);
    const Sheet sheet(layout, fit, small, true);
    lap(4);
    if (auto ok = write_png(sheet.rows(), "/tmp/lumora-bench-steps.png", PngColor::Grey); !ok) {
      std::fprintf(stderr, "%s\n", ok.error().c_str());
    }
    lap(5);
    if (r == 0) std::printf("decoded at %ux%u, drawn %ux%u\n", photo->width, photo->height, fit.width, fit.height);
  }
  double total = 0;
  for (int s = 0; s < 6; ++s) {
    std::sort(ms[s].begin(), ms[s].end());
    // With 5 rounds this is index 2, the middle value; with 4 it is also index 2, the upper of the
    // two middle ones.
    const double median = ms[s][ms[s].size() / 2];
    // The total adds up the medians of the steps, so it need not equal the time of any one round.
    total += median;
    std::printf("%-8s %8.1f ms\n", names[s], median);
  }
  std::printf("%-8s %8.1f ms\n", "total", total);
}
