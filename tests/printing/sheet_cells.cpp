// The host's side of the page's preview test. The page keeps a table of sheet
// set-ups (ui/src/lib/photo/host-sheet-cells.json): for each, the arguments it
// sends with print_sheet and the cells the host lays out for them. This tool
// recomputes those cells with the host's own geometry:
//   sheet_cells FILE          fails (exit 1) when a recorded cell differs
//   sheet_cells --write FILE  records the host's cells in FILE
// so the page's preview cannot drift from the printed sheet unnoticed.
// A case that names the upright photo's size (`photo`) or a part of it to print
// (`crop` in its arguments) also records where the host draws it in a cell:
// the fit of the crop's size, or else the photo's.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>

#include "printing/sheet.hpp"

namespace {
using lumora::printing::fit_photo;
using lumora::printing::layout_sheet;
using lumora::printing::SheetLayoutInput;
using nlohmann::ordered_json;

std::optional<double> optional_number(const ordered_json& v) {
  if (v.is_null()) return std::nullopt;
  return v.get<double>();
}

ordered_json host_cells(const ordered_json& c) {
  const ordered_json& args = c.at("args");
  SheetLayoutInput in;
  in.paperWidthIn = args.at("paperWidthIn").get<double>();
  in.paperLengthIn = args.at("paperLengthIn").get<double>();
  in.photoWidthCm = optional_number(args.at("photoWidthCm"));
  in.photoLengthCm = optional_number(args.at("photoLengthCm"));
  in.copies = args.at("copies").get<std::uint32_t>();
  in.marginCm = args.at("marginCm").get<double>();
  in.borderIn = args.at("borderIn").get<double>();
  const auto layout = layout_sheet(in);
  ordered_json cells = ordered_json::array();
  for (std::uint64_t i = 0; i < layout.placed; ++i) cells.push_back({layout.cell_x(i), layout.cell_y(i)});
  ordered_json host = {{"width", layout.width},
                       {"height", layout.height},
                       {"cellWidth", layout.cell_width},
                       {"cellHeight", layout.cell_height},
                       {"columns", layout.columns},
                       {"rows", layout.rows},
                       {"cells", cells}};
  const bool cropped = args.contains("crop") && !args.at("crop").is_null();
  if (cropped || c.contains("photo")) {
    const ordered_json& drawn = cropped ? args.at("crop") : c.at("photo");
    const std::uint32_t w = drawn.at("width").get<std::uint32_t>(), h = drawn.at("height").get<std::uint32_t>();
    if (cropped && c.contains("photo") &&
        (drawn.at("x").get<std::uint64_t>() + w > c.at("photo").at("width").get<std::uint64_t>() ||
         drawn.at("y").get<std::uint64_t>() + h > c.at("photo").at("height").get<std::uint64_t>())) {
      throw std::runtime_error("case \"" + c.value("name", "?") + "\": the crop does not lie inside the photo");
    }
    const auto fit = fit_photo(w, h, layout.cell_width, layout.cell_height);
    host["fit"] = {{"width", fit.width}, {"height", fit.height}, {"xOffset", fit.x_offset}, {"yOffset", fit.y_offset}};
  }
  return host;
}
}  // namespace

int main(int argc, char** argv) {
  const bool write = argc == 3 && std::string(argv[1]) == "--write";
  if (argc != 2 && !write) {
    std::fprintf(stderr, "usage: sheet_cells [--write] FILE\n");
    return 2;
  }
  const std::string path = argv[argc - 1];
  ordered_json table;
  try {
    std::ifstream in(path);
    if (!in) throw std::runtime_error("cannot open " + path);
    table = ordered_json::parse(in);
    int failures = 0;
    for (auto& c : table.at("cases")) {
      const auto host = host_cells(c);
      if (write) {
        c["host"] = host;
      } else if (c.value("host", ordered_json()) != host) {
        ++failures;
        std::cerr << "case \"" << c.value("name", "?") << "\": recorded " << c.value("host", ordered_json()).dump()
                  << "\n  host lays out " << host.dump() << "\n";
      }
    }
    if (write) {
      std::ofstream out(path);
      out << table.dump(2) << "\n";
      if (!out) throw std::runtime_error("cannot write " + path);
      return 0;
    }
    if (failures) {
      std::cerr << failures << " case(s) differ; run sheet_cells --write " << path << " and check the page's preview\n";
      return 1;
    }
    std::printf("%zu cases agree\n", table.at("cases").size());
    return 0;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sheet_cells: %s\n", e.what());
    return 2;
  }
}
