// Times the host's side of a thumbnail, step by step, in one process:
//   XDG_CACHE_HOME=$(mktemp -d) thumb_steps MAX_SIDE PHOTO...
// For each step the median and the sum over the photos: reading the file,
// decoding and scaling it, encoding the reply, then the whole command with
// nothing cached (until its reply), the shared-folder file written after the
// reply (sizes the folder names), and the command again with its thumbnail
// cached (in the shared folder for those sizes, not at all for the others). Wall time and the process's
// CPU time (all its threads): on a shared machine the CPU time is the steadier.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "photos/thumbnail.hpp"
#include "platform/files.hpp"

using namespace lumora;
using Clock = std::chrono::steady_clock;

double cpu_ms() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) / 1e6;
}

void print_step(const char* name, std::vector<double>& v, const char* unit) {
  std::sort(v.begin(), v.end());
  double sum = 0;
  for (double x : v) sum += x;
  std::printf("%-9s %-4s median %7.1f ms  sum %8.1f ms\n", name, unit, v[v.size() / 2], sum);
}

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: thumb_steps MAX_SIDE PHOTO...\n");
    return 2;
  }
  const auto side = static_cast<std::uint32_t>(std::atoi(argv[1]));
  const std::vector<std::string> photos(argv + 2, argv + argc);
  const char* names[] = {"read", "render", "encode", "cold get", "file after", "warm get"};
  std::vector<std::vector<double>> ms(6), cpu(6);
  photos::ThumbnailCache cache(0);
  for (const auto& path : photos) {
    auto t = Clock::now();
    double c = cpu_ms();
    auto lap = [&](int step) {
      const auto now = Clock::now();
      const double now_cpu = cpu_ms();
      ms[step].push_back(std::chrono::duration<double, std::milli>(now - t).count());
      cpu[step].push_back(now_cpu - c);
      t = now;
      c = now_cpu;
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
    cache.finish_writes();
    lap(4);
    (void)cache.get(path, side);
    lap(5);
  }
  for (int s = 0; s < 6; ++s) {
    print_step(names[s], ms[s], "wall");
    print_step(names[s], cpu[s], "cpu");
  }
}
