// Test driver for grids shown as images.
//   griddisplay GRID --remap TEXT --colormap NAME [--band N | --rgb B1 B2 B3 --model TEXT]
//       [--mode 1|4] [--window C R COLS ROWS] [--rect C R COLS ROWS] [--runs]
//       [--memtable LOW:HIGH:VALUE,...] [--mono TEXT --option N]
//       [--depth D --display-cols N]
// Opens the grid (or the stack's three layers) as the display does and
// prints "key value" lines (bits, direct, remap-kind, wrap, colour-count,
// first, last, stretch-min, stretch-max, stretch-factor, colormap), then
// "memtable I RESULT" per range added, "mono I R G B SYMBOL" per colour
// entry, "packed-words" and "image-width" with --depth, then one line per
// window row (or rectangle row) of display values, blank-separated; a
// composite writes each position as R,G,B, and a run row (--rect --runs) as
// LENGTH*VALUE per run. Output appears only when the whole run succeeded;
// exit status 0, or 1 with a message on standard error (2 for a command
// line it cannot take).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/canvas/driver_state.h"
#include "display/canvas/images.h"
#include "image/display_buffers.h"
#include "image/display_texts.h"
#include "image/grid/grid_image.h"
#include "image/grid/grid_values.h"
#include "image/image.h"
#include "support/tool_usage.h"

namespace {

// Opens a grid as a display image and prints the display state and cell values that the image
// routines produce. parse fills an options, and main opens one band or a composite of three, then
// sets depth, window and column map before any buffer is made. The cells then come either from one
// rectangle read or row by row through row_transfer. The composite flag picks the _rgb twin of a
// call where there is one, for freeing as well as for reading. Text gathers in the shared string
// out and is written after the image is closed.
struct options {
  std::string grid, remap, colormap = " ", model = "RGB", mono, memtable;
  // Zero for depth or display_cols means the option was not given: no packed buffers are made, and
  // the display is as wide as the window.
  int band = 1, mode = 1, option = 0, depth = 0, display_cols = 0;
  bool rgb = false, runs = false, have_window = false, have_rect = false;
  int rgb_bands[3] = {1, 2, 3};
  // Both hold first column, first row, column count and row count, and are used only when their
  // have_ flag is set.
  int window[4] = {0, 0, 0, 0}, rect[4] = {0, 0, 0, 0};
};

// For failures while working on the grid. It leaves at once without writing out, so the lines
// gathered so far are lost.
[[noreturn]] void fail(const std::string& why) {
  std::fprintf(stderr, "griddisplay: %s\n", why.c_str());
  std::exit(1);
}

const char kUsage[] =
    "usage: griddisplay GRID --remap TEXT --colormap NAME [--band N | --rgb B1 B2 B3 --model TEXT]\n"
    "           [--mode 1|4] [--window C R COLS ROWS] [--rect C R COLS ROWS] [--runs]\n"
    "           [--memtable LOW:HIGH:VALUE,...] [--mono TEXT --option N] [--depth D --display-cols N]\n";

[[noreturn]] void bad_line(const std::string& problem) { tool_usage::bad_line("griddisplay", problem, kUsage); }

// Refuses empty text and trailing characters such as "12x". The limits of one thousand million fit
// an int, and a value too large for strtol comes back as its extreme, which is outside them too.
int number(const char* text) {
  char* end = nullptr;
  const long v = std::strtol(text, &end, 10);
  if (!*text || *end || v < -1000000000L || v > 1000000000L) bad_line(std::string("not a number: ") + text);
  return static_cast<int>(v);
}

options parse(int argc, char** argv) {
  options o;
  // The grid name must come first; an option in its place is refused.
  if (argc < 2 || argv[1][0] == '-') bad_line("");
  o.grid = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string a = argv[i];
    // Must run before argv is read. With argc 5 and the option at index 3, one value passes (4 is
    // below 5) and two do not.
    auto need = [&](int n) {
      if (i + n >= argc) bad_line(a + " needs " + std::to_string(n) + " value(s)");
    };
    // i is captured by reference, so the outer loop goes on after the values taken here.
    auto ints = [&](int* out, int n) {
      need(n);
      for (int k = 0; k < n; ++k) out[k] = number(argv[++i]);
    };
    // The comma operator runs need first and the assignment second, which keeps each branch a
    // single statement.
    if (a == "--remap") need(1), o.remap = argv[++i];
    else if (a == "--colormap") need(1), o.colormap = argv[++i];
    else if (a == "--band") need(1), o.band = number(argv[++i]);
    else if (a == "--rgb") o.rgb = true, ints(o.rgb_bands, 3);
    else if (a == "--model") need(1), o.model = argv[++i];
    else if (a == "--mode") need(1), o.mode = number(argv[++i]);
    else if (a == "--window") o.have_window = true, ints(o.window, 4);
    else if (a == "--rect") o.have_rect = true, ints(o.rect, 4);
    else if (a == "--runs") o.runs = true;
    else if (a == "--memtable") need(1), o.memtable = argv[++i];
    else if (a == "--mono") need(1), o.mono = argv[++i];
    else if (a == "--option") need(1), o.option = number(argv[++i]);
    else if (a == "--depth") need(1), o.depth = number(argv[++i]);
    else if (a == "--display-cols") need(1), o.display_cols = number(argv[++i]);
    else bad_line("unknown option " + a);
  }
  if (o.mode != 1 && o.mode != 4) bad_line("--mode must be 1 or 4");
  return o;
}

std::string out;
void line(const std::string& key, const std::string& value) { out += key + " " + value + "\n"; }
// Integers and flags come here as well, converted to double. Nine significant digits keep
// 123456789 whole, while 1234567890 prints as 1.23456789e+09.
void line(const std::string& key, double value) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.9g", value);
  line(key, std::string(buf));
}

// The text "1:5:10,6:9:20" becomes two items, added as ranges 0 and 1.
void memtable(const std::string& spec) {
  std::vector<std::string> items;
  size_t start = 0;
  // The test includes the end of the text, so a trailing comma gives an empty last item, which the
  // range check then refuses instead of passing over it.
  while (start <= spec.size()) {
    const size_t comma = spec.find(',', start);
    items.push_back(spec.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
    if (comma == std::string::npos) break;
    start = comma + 1;
  }
  // The table is made for the exact number of items before the first one is added.
  if (memory_table_init(static_cast<int>(items.size())) < 0) fail("the memory table cannot be made");
  for (size_t i = 0; i < items.size(); ++i) {
    double lo = 0, hi = 0;
    int v = 0;
    char tail = 0;
    // The extra %c catches text after the value: "1:5:10" converts three fields, "1:5:10x" four,
    // and only three is accepted.
    if (std::sscanf(items[i].c_str(), "%lf:%lf:%d%c", &lo, &hi, &v, &tail) != 3)
      fail("memory table range is not LOW:HIGH:VALUE: " + items[i]);
    // The result of the add is printed, not tested, so a range that is turned down shows in the
    // output and the run goes on.
    out += "memtable " + std::to_string(i) + " " + std::to_string(memory_table_add(static_cast<int>(i), lo, hi, v)) + "\n";
  }
}

// Called after depth, window and column map are set, so it shows the state that the cells are read
// with. h.display must be set.
void describe(const img_handle& h, bool composite) {
  const img_display_state& d = *h.display;
  const img_colormap_desc& m = h.colormap;
  line("bits", h.bits);
  line("direct", d.byte_data);
  line("remap-kind", d.remap_kind);
  line("wrap", d.wrap);
  line("colour-count", m.count);
  line("first", m.first);
  line("last", m.last);
  // A composite has a stretch for each of its three bands, written on one line per key; a single
  // band has one value per key.
  if (composite) {
    std::string mins, maxs, factors;
    for (int c = 0; c < 3; ++c) {
      char buf[40];
      mins += (c ? " " : "") + std::to_string(m.band_min[c]);
      maxs += (c ? " " : "") + std::to_string(m.band_max[c]);
      std::snprintf(buf, sizeof buf, "%s%.9g", c ? " " : "", m.band_scale[c]);
      factors += buf;
    }
    line("stretch-min", mins);
    line("stretch-max", maxs);
    line("stretch-factor", factors);
  } else {
    line("stretch-min", m.stretch_min);
    line("stretch-max", m.stretch_max);
    line("stretch-factor", m.stretch_scale);
  }
  line("colormap", std::string(m.name));
}

template <class T>
void values_line(const T* v, int n) {
  // std::to_string promotes 8-bit values to int, so they print as numbers and not as characters.
  for (int i = 0; i < n; ++i) out += (i ? " " : "") + std::to_string(v[i]);
  out += "\n";
}
template <class T>
void triples_line(const T* r, const T* g, const T* b, int n) {
  // n counts positions, not values: r 1 2, g 3 4 and b 5 6 with n = 2 give "1,3,5 2,4,6".
  for (int i = 0; i < n; ++i)
    out += (i ? " " : "") + std::to_string(r[i]) + "," + std::to_string(g[i]) + "," + std::to_string(b[i]);
  out += "\n";
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  const options o = parse(argc, argv);
  // The memory table is in place before the image is opened with its remap text.
  if (!o.memtable.empty()) memtable(o.memtable);
  img_handle h;
  int r;
  if (o.rgb) {
    // The open call takes arrays of remap and model texts; one entry of each is passed here.
    const char* remaps[1] = {o.remap.c_str()};
    const char* models[1] = {o.model.c_str()};
    r = img_open_rgb(h, o.grid.c_str(), IMG_GRID, o.rgb_bands[0], o.rgb_bands[1], o.rgb_bands[2], o.mode, remaps, models);
  } else {
    r = img_open(h, o.grid.c_str(), IMG_GRID, o.band, o.mode, o.remap.c_str(), o.colormap.c_str());
  }
  // Only the result 1 counts as opened; zero is a failure like the negative values.
  if (r != 1) fail("cannot open " + o.grid + " as an image");
  const bool composite = o.rgb;
  img_display_state& d = *h.display;
  // The access mode is needed only for rectangle reads; the row path goes without it.
  if (o.have_rect && (composite ? img_grid_iomode_rgb(h) : img_grid_iomode(h)) < 0) fail("no access mode for the grid");
  if (!o.mono.empty()) {
    if (img_mono_colormap(h, o.grid.c_str(), IMG_GRID, o.option, 0, "", o.mono.c_str()) < 0)
      fail("the mono colours cannot be used");
    // At most the first two colours are shown, fewer if the map is shorter. A map without symbols
    // prints -1 in the symbol place.
    for (int i = 0; i < h.colormap.count && i < 2; ++i)
      out += "mono " + std::to_string(i) + " " + std::to_string(h.colormap.red[static_cast<size_t>(i)]) + " " +
             std::to_string(h.colormap.green[static_cast<size_t>(i)]) + " " +
             std::to_string(h.colormap.blue[static_cast<size_t>(i)]) + " " +
             std::to_string(h.colormap.symbols.empty() ? -1 : h.colormap.symbols[static_cast<size_t>(i)]) + "\n";
  }
  if (o.depth != 0) {
    // The display's depth is set first, then img_display_depth is asked to fit the image to it.
    display::set_display_depth(static_cast<std::int16_t>(o.depth));
    if (img_display_depth(h, 0) < 0) fail("display depth " + std::to_string(o.depth) + " is not supported");
  }
  // Without --window the whole image is used. The option gives a start and a count but
  // img_window_set wants first and last, so start 10 with 5 columns becomes 10 to 14.
  const int wc = o.have_window ? o.window[0] : 0, wr = o.have_window ? o.window[1] : 0;
  const int wn = o.have_window ? o.window[2] : h.cols, wm = o.have_window ? o.window[3] : h.rows;
  if (wn <= 0 || wm <= 0 || img_window_set(h, IMG_GRID, wc, wc + wn - 1, wr, wr + wm - 1) < 0)
    fail("the window cannot be set");
  const int dcols = o.display_cols > 0 ? o.display_cols : h.win_cols;
  d.display_width = dcols;
  d.display_height = h.win_rows;
  h.col_list.resize(static_cast<size_t>(dcols));
  // Maps each display column to a window column, rounding down. A window of 4 columns shown in 8
  // gives 0 0 1 1 2 2 3 3, and shown in 2 gives 0 2. The 64-bit product cannot overflow for large
  // widths.
  for (int j = 0; j < dcols; ++j)
    h.col_list[static_cast<size_t>(j)] = static_cast<int32_t>(int64_t{j} * h.win_cols / dcols);
  h.col_list_count = dcols;
  describe(h, composite);

  if (o.have_rect) {
    const int rc = o.rect[0], rr = o.rect[1], rn = o.rect[2], rm = o.rect[3];
    // The tile takes the size of the rectangle, and is set before the buffers are allocated.
    d.tile_width = rn;
    d.tile_height = rm;
    img_tile_size_set(h, rn, rm);
    if ((composite ? img_zoom_alloc_rgb(h, IMG_GRID, 1.0, 1.0) : img_zoom_alloc(h, IMG_GRID, 1.0, 1.0)) < 0 ||
        (composite ? img_rect_alloc_rgb(h, 's') : img_rect_alloc(h, 's')) < 0)
      fail("the tile buffers cannot be made");
    if (o.depth != 0) {
      if (img_tile_alloc(h, 0) < 0) fail("the display tile cannot be made");
      // Words per packed row: the whole tile divided by its rows, so 300 words over 3 rows print
      // as 100.
      line("packed-words", static_cast<double>(h.tile_rows.size() / static_cast<size_t>(rm)));
      line("image-width", display::image_width(static_cast<display::driver_image_record*>(h.driver_image.get())));
    }
    int got;
    // The bit depth decides which buffers are filled: 8-bit cells land in the zoom_ members, wider
    // ones in the rect members. A composite is tested first, so --runs has no effect on it.
    if (h.bits == 8)
      got = composite ? img_grid_rect8_rgb(h, rc, rr, rn, rm) : o.runs ? img_grid_rect_runs8(h, rc, rr, rn, rm)
                                                                      : img_grid_rect8(h, rc, rr, rn, rm);
    else
      got = composite ? img_grid_rect_rgb(h, rc, rr, rn, rm) : o.runs ? img_grid_rect_runs(h, rc, rr, rn, rm)
                                                                      : img_grid_rect(h, rc, rr, rn, rm);
    if (got < 0) fail("Error in cell layer data");
    for (int y = 0; y < rm; ++y) {
      // The two sets of buffers have different row lengths. With zoom_cols 8 and a rectangle 5
      // wide, row 2 starts at 16 in the 8-bit buffers and at 10 in the others.
      const size_t at8 = static_cast<size_t>(y) * d.zoom_cols, at = static_cast<size_t>(y) * rn;
      if (h.bits == 8 && composite) {
        triples_line(&d.zoom_rgb8[0][at8], &d.zoom_rgb8[1][at8], &d.zoom_rgb8[2][at8], rn);
      } else if (h.bits == 8 && o.runs) {
        // For runs, zoom_row_index holds the number of runs in the row, zoom_index_rect their
        // lengths and zoom_rect8 their values. Lengths 3 and 2 with values 7 and 0 print as "3*7
        // 2*0".
        const int n = d.zoom_row_index[static_cast<size_t>(y)];
        for (int i = 0; i < n; ++i)
          out += (i ? " " : "") + std::to_string(d.zoom_index_rect[at8 + i]) + "*" + std::to_string(d.zoom_rect8[at8 + i]);
        out += "\n";
      } else if (h.bits == 8) {
        values_line(&d.zoom_rect8[at8], rn);
      } else if (composite) {
        triples_line(&d.rect_rgb[0][at], &d.rect_rgb[1][at], &d.rect_rgb[2][at], rn);
      } else if (o.runs) {
        // Wider cells keep counts and lengths in arrays of their own, with the values in rect;
        // each row still starts at its full-width offset, however few runs it has.
        const int n = d.rect_run_counts[static_cast<size_t>(y)];
        for (int i = 0; i < n; ++i)
          out += (i ? " " : "") + std::to_string(d.rect_run_lengths[at + i]) + "*" + std::to_string(d.rect[at + i]);
        out += "\n";
      } else {
        values_line(&d.rect[at], rn);
      }
    }
    // The buffers are freed by the twin that matches their allocation, before the image itself is
    // closed.
    composite ? img_rect_free_rgb(h) : img_rect_free(h);
    composite ? img_zoom_free_rgb(h) : img_zoom_free(h);
  } else {
    if ((composite ? img_line_alloc_rgb(h, 's') : img_line_alloc(h, 's')) < 0) fail("the display lines cannot be made");
    // The line allocation released nothing of the column map; keep it.
    if (o.depth != 0) {
      if (img_display_row_alloc(h, 0) < 0) fail("the packed display row cannot be made");
      line("packed-words", static_cast<double>(h.packed_row.size()));
      line("image-width", display::image_width(static_cast<display::driver_image_record*>(h.driver_image.get())));
    }
    // y counts window rows, while row_transfer takes a row of the image: with a first row of 20, y
    // = 3 reads row 23. The printed width is dcols, the display width, and not the width of the
    // window.
    for (int y = 0; y < h.win_rows; ++y) {
      if (h.row_transfer(h, h.win_first_row + y) < 0) fail("Error in cell layer data");
      if (h.bits == 8 && composite)
        triples_line(h.line_rgb_current[0], h.line_rgb_current[1], h.line_rgb_current[2], dcols);
      else if (h.bits == 8)
        values_line(h.line1_current, dcols);
      else if (composite)
        triples_line(h.sampled_rgb[0].data(), h.sampled_rgb[1].data(), h.sampled_rgb[2].data(), dcols);
      else
        values_line(h.sampled_row.data(), dcols);
    }
  }
  composite ? img_close_free_rgb(h) : img_close_free(h);
  // Nothing was printed before this point, so a failed run leaves standard output empty.
  std::fputs(out.c_str(), stdout);
  return 0;
}
