// Test driver of the plot-file drivers: replays a drawing script through
// the metafile layer's entries as the kernel's metafile device sends them.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "mapcomp/mapcomp_stubs.h"
#include "plot/metafile.h"
#include "support/plot_device.h"
#include "support/script.h"
#include "symbols/colour.h"
#include "vkbase/messages.h"

namespace {

const char kUsage[] =
    "usage: plotdrive CODE OUT SCRIPT [OPTIONS]\n"
    "  CODE     device code of the metafile layer (2, 3 PostScript)\n"
    "  OUT      output file, or - for none (standard output where the driver allows)\n"
    "  SCRIPT   one operation a line, # comments; inches on the page, y up;\n"
    "           colours R G B 0-255:\n"
    "    page W H                  the page's size\n"
    "    lcolor R G B | lpen N     line colour (RGB, or a hardware pen)\n"
    "    fcolor R G B | fpen N     fill colour for the following fills and dots\n"
    "    width W                   line width\n"
    "    cap N | join N            line cap, line join (0, 1, 2)\n"
    "    line X Y X Y ...          polyline\n"
    "    fill X Y X Y ...          filled polygon in the fill colour\n"
    "    dot X Y SIZE R G B        filled dot\n"
    "    clip X1 Y1 X2 Y2          clip rectangle\n"
    "    group begin|end           group\n"
    "  OPTIONS  options file (keyword lines) read before the output opens\n";

struct Fail {
  std::string why;
};

struct Replay {
  PlotDevice device;
  std::int32_t fill[3] = {};

  int units(double inches) const { return static_cast<int>(inches * device.units_per_inch); }
};

double num(const script::Call& c, size_t i) {
  if (i >= c.args.size() || c.args[i].kind != script::Value::Number)
    throw Fail{"line " + std::to_string(c.line) + ": " + c.name + " wants a number as argument " +
               std::to_string(i + 1)};
  return c.args[i].number;
}

void want(const script::Call& c, size_t n, bool at_least = false) {
  if (at_least ? c.args.size() < n : c.args.size() != n)
    throw Fail{"line " + std::to_string(c.line) + ": " + c.name + " wants " + (at_least ? "at least " : "") +
               std::to_string(n) + " arguments"};
  for (size_t i = 0; i < c.args.size(); ++i) num(c, i);
}

void rgb(const script::Call& c, size_t at, std::int32_t* record) {
  int status = 0;
  RGBCLR(static_cast<float>(num(c, at)), static_cast<float>(num(c, at + 1)),
         static_cast<float>(num(c, at + 2)), 0.0f, record, status);
  if (status != 0) throw Fail{"line " + std::to_string(c.line) + ": colour components run from 0 to 255"};
}

void pen(const script::Call& c, std::int32_t* record) {
  int status = 0;
  HDWCLR(static_cast<int>(num(c, 0)), record, status);
  if (status != 0) throw Fail{"line " + std::to_string(c.line) + ": bad pen number"};
}

std::vector<std::int32_t> points(const Replay& r, const script::Call& c) {
  if (c.args.size() % 2 != 0 || c.args.size() < 4)
    throw Fail{"line " + std::to_string(c.line) + ": " + c.name + " wants two or more X Y pairs"};
  std::vector<std::int32_t> p;
  for (size_t i = 0; i < c.args.size(); ++i) p.push_back(r.units(num(c, i)));
  return p;
}

// Check every call before anything is opened, so that a bad script leaves
// no output behind.
void check(const std::vector<script::Call>& calls) {
  Replay dry;
  dry.device.units_per_inch = 1;
  for (const script::Call& c : calls) {
    const std::string& n = c.name;
    if (n.empty()) continue;
    if (n == "page" || n == "lcolor" || n == "fcolor" || n == "clip" || n == "dot") {
      want(c, n == "page" ? 2 : n == "clip" ? 4 : n == "dot" ? 6 : 3);
      std::int32_t rec[3];
      if (n == "lcolor" || n == "fcolor") rgb(c, 0, rec);
      if (n == "dot") rgb(c, 3, rec);
    } else if (n == "lpen" || n == "fpen" || n == "width" || n == "cap" || n == "join") {
      want(c, 1);
    } else if (n == "line" || n == "fill") {
      points(dry, c);
    } else if (n == "group") {
      if (c.args.size() != 1 || (c.args[0].text != "begin" && c.args[0].text != "end"))
        throw Fail{"line " + std::to_string(c.line) + ": group wants begin or end"};
    } else {
      throw Fail{"line " + std::to_string(c.line) + ": unknown operation " + n};
    }
  }
}

void run(Replay& r, const script::Call& c) {
  const std::string& n = c.name;
  std::int32_t rec[3];
  if (n == "page") {
    PGELMT(0.0f, 0.0f, static_cast<float>(num(c, 0)), static_cast<float>(num(c, 1)));
  } else if (n == "lcolor") {
    rgb(c, 0, rec);
    UPDSLC(rec);
  } else if (n == "lpen") {
    pen(c, rec);
    UPDSLC(rec);
  } else if (n == "fcolor") {
    rgb(c, 0, r.fill);
  } else if (n == "fpen") {
    pen(c, r.fill);
  } else if (n == "width") {
    UPDSLW(r.units(num(c, 0)));
  } else if (n == "cap") {
    UPDCAP(static_cast<int>(num(c, 0)));
  } else if (n == "join") {
    UPDJON(static_cast<int>(num(c, 0)));
  } else if (n == "line") {
    std::vector<std::int32_t> p = points(r, c);
    UPDPLN(static_cast<int>(p.size() / 2), p.data());
  } else if (n == "fill") {
    std::vector<std::int32_t> p = points(r, c);
    UPDSFC(r.fill);
    UPDPED(0);
    UPDPGN(static_cast<int>(p.size() / 2), p.data());
  } else if (n == "dot") {
    rgb(c, 3, rec);
    UPDDOT(r.units(num(c, 0)), r.units(num(c, 1)), r.units(num(c, 2)), rec);
  } else if (n == "clip") {
    UPDCLP(r.units(num(c, 0)), r.units(num(c, 1)), r.units(num(c, 2)), r.units(num(c, 3)));
  } else if (n == "group") {
    if (c.args[0].text == "begin")
      UPDGBG();
    else
      UPDGND();
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::string(argv[1]) == "--help") {
    std::cout << kUsage;
    return 0;
  }
  if (argc < 4 || argc > 5) {
    std::cerr << kUsage;
    return 2;
  }
  char* end = nullptr;
  const long code = std::strtol(argv[1], &end, 10);
  if (*end != '\0') {
    std::cerr << "plotdrive: the device code must be a number: " << argv[1] << "\n";
    return 2;
  }
  const std::string out = argv[2];
  try {
    std::vector<script::Call> calls = script::read_script(argv[3]);
    check(calls);
    Replay r;
    std::string error;
    if (!plot_device_open(static_cast<int>(code), out, argc == 5 ? argv[4] : "", r.device, error)) {
      std::cerr << "plotdrive: " << error << "\n";
      return 1;
    }
    // White until a fill colour is set.
    int status = 0;
    RGBCLR(255.0f, 255.0f, 255.0f, 0.0f, r.fill, status);
    for (const script::Call& c : calls)
      if (!c.name.empty()) run(r, c);
    UPDCLS();
  } catch (const script::Error& e) {
    std::cerr << "plotdrive: " << e.what() << "\n";
    return 1;
  } catch (const Fail& f) {
    std::cerr << "plotdrive: " << argv[3] << ": " << f.why << "\n";
    return 1;
  }
  if (message_settings().nonfatal_count > 0 || message_settings().error_count > 0) {
    std::cerr << "plotdrive: the output reported failures\n";
    return 1;
  }
  return 0;
}
