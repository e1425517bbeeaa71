// Times the host's side of a thumbnail, step by step, in one process:
//   XDG_CACHE_HOME=$(mktemp -d) thumb_steps MAX_SIDE PHOTO...
// For each step the median and the sum over the photos: reading the file,
// decoding and scaling it, encoding the reply, then the whole command with
// nothing cached and again with its thumbnail cached (in the shared folder for
// the sizes it names, not at all for the others).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "photos/thumbnail.hpp"
#include "platform/files.hpp"

using namespace lumora;
using Clock = std::chrono::steady_clock;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: thumb_steps MAX_SIDE PHOTO...\n");
    return 2;
  }
  const auto side = static_cast<std::uint32_t>(std::atoi(argv[1]));
  const std::vector<std::string> photos(argv + 2, argv + argc);
  const char* names[] = {"read", "render", "encode", "cold get", "warm get"};
  std::vector<std::vector<double>> ms(5);
  photos::ThumbnailCache cache(0);
  for (const auto& path : photos) {
    auto t = Clock::now();
    auto lap = [&](int step) {
      const auto now = Clock::now();
      ms[step].push_back(std::chrono::duration<double, std::milli>(now - t).count());
      t = now;
    };
    auto file = platform::read_file(path);
    lap(0);
    auto rendered = photos::render_thumbnail(*file, side);
    if (!rendered) {
      std::fprintf(stderr, "%s: %s\n", path.c_str(), rendered.error().c_str());
      return 1;
    }
    lap(1);
    auto url = photos::encode_data_url(rendered->image);
    lap(2);
    (void)cache.get(path, side);
    lap(3);
    (void)cache.get(path, side);
    lap(4);
  }
  for (int s = 0; s < 5; ++s) {
    std::sort(ms[s].begin(), ms[s].end());
    double sum = 0;
    for (double v : ms[s]) sum += v;
    std::printf("%-9s median %7.1f ms  sum %8.1f ms\n", names[s], ms[s][ms[s].size() / 2], sum);
  }
}
