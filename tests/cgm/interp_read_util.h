// Helpers of the CGM interpreter reading tests: binary metafiles built
// element by element, a context reading a file directly, and a context
// driven through cgx_call with a device that records what it is given.
#pragma once
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "cgm/interp/interp.h"
#include "support/test_support.h"

namespace cgxtest {

// Binary metafile bytes, one element at a time.
struct Bin {
  std::string b;
  static std::string u16(int v) { return {static_cast<char>((v >> 8) & 0xFF), static_cast<char>(v & 0xFF)}; }
  static std::string str(const std::string& s) { return static_cast<char>(s.size()) + s; }
  // Short form for fewer than 31 bytes, else one long-form partition.
  Bin& el(int cls, int id, const std::string& p = "") {
    if (p.size() < 31) {
      b += u16(cls << 12 | id << 5 | static_cast<int>(p.size()));
    } else {
      b += u16(cls << 12 | id << 5 | 31) + u16(static_cast<int>(p.size()));
    }
    b += p;
    if (p.size() % 2) b += '\0';
    return *this;
  }
  // Long form in the given partitions.
  Bin& parts(int cls, int id, const std::vector<std::string>& ps) {
    b += u16(cls << 12 | id << 5 | 31);
    for (size_t k = 0; k < ps.size(); ++k) {
      b += u16((k + 1 < ps.size() ? 0x8000 : 0) | static_cast<int>(ps[k].size())) + ps[k];
      if (ps[k].size() % 2 && k + 1 == ps.size()) b += '\0';
    }
    return *this;
  }
  Bin& begin(bool version = true) {
    el(0, 1, str("m"));
    if (version) el(1, 1, u16(1));
    return *this;
  }
  Bin& picture(const std::string& name, const std::string& body = "") {
    el(0, 3, str(name)).el(0, 4);
    b += body;
    return el(0, 5);
  }
  std::string end() { return el(0, 2).b; }
};

struct ContextDeleter {
  void operator()(CgxContext* cx) const {
    int st = 0;
    cgx_call(cx, 6, 0, nullptr, st);
  }
};
using ContextPtr = std::unique_ptr<CgxContext, ContextDeleter>;

inline ContextPtr create_context() {
  CgxCell cells[2] = {};
  int st = 1;
  cgx_call(nullptr, 0, 2, cells, st);
  EXPECT_EQ(st, 0);
  return ContextPtr(static_cast<CgxContext*>(cells[1].p));
}

struct FileCloser {
  void operator()(FILE* f) const {
    if (f) std::fclose(f);
  }
};

// A context reading `bytes` in an encoding at a record length, with the
// metafile defaults set and nothing interpreted.
struct Reader {
  testsupport::TempDir dir{"cgxr"};
  std::unique_ptr<FILE, FileCloser> file;
  ContextPtr cx = create_context();
  Reader(const std::string& bytes, int encoding, int record = 80) {
    auto path = dir / "in.cgm";
    testsupport::write_file(path, bytes);
    file.reset(std::fopen(path.c_str(), "rb"));
    cx->file = file.get();
    cx->encoding = encoding;
    cx->record_bytes = record;
    cx->record_words = (record + 3) / 4;
    if (encoding == 2) {
      int st = 0;
      cgx_char_records(*cx, file.get(), st);
      EXPECT_EQ(st, 0);
    }
    cgx_metafile_defaults(*cx);
  }
  CgxContext& operator*() { return *cx; }
  CgxContext* operator->() { return cx.get(); }
  // Reads up to n operands of a type.
  std::vector<float> params(int type, int n, int& status) {
    std::vector<float> v(static_cast<size_t>(n));
    cgx_read_params(*cx, type, n, v.data(), status);
    if (status > 0) v.resize(static_cast<size_t>(status));
    return v;
  }
  int header() {
    int st = 0;
    cgx_read_header(*cx, st);
    return st;
  }
  int skip() {
    int st = 0;
    cgx_skip_element(*cx, st);
    return st;
  }
  // One string read with a capacity: its text and the status.
  std::string string(int capacity, int& status) {
    std::vector<int32_t> buf(static_cast<size_t>(capacity) + 1);
    int length = 0;
    cgx_read_string(*cx, capacity, length, buf.data(), status);
    std::string s;
    for (int k = 0; k < length; ++k) s += static_cast<char>(buf[k]);
    return s;
  }
};

// What a recording device was given.
struct Recorder {
  std::vector<std::string> pictures;  // names of BEGIN PICTURE
  std::vector<std::string> drawn;     // pictures whose body was interpreted
  std::vector<float> descriptors;     // picture descriptor values
  std::vector<float> viewports;       // picture viewports given to the device
  float surface = 0;                  // workstation size and pixels when above 0
  std::vector<float> colours;         // device colours defined: index, red, green, blue
  int device_colours = 0;             // the device's colour count when above 0 (white background)
  bool map_light = false;             // colour mapping turns light greys into white
  std::vector<uint32_t> line_masks;   // masks of the line records delivered
  std::vector<float> clips;           // clip rectangles given to the device
  std::vector<float> patterns;        // pattern index, columns, rows, rgb flag, values
  std::vector<std::vector<float>> polylines;  // points of the polylines drawn
  std::vector<int> codes;             // error reports
  std::vector<std::string> messages;
};

inline Recorder& recorder(void* dev) { return *static_cast<Recorder*>(dev); }

// A context with a recording device, its metafile opened through cgx_call.
struct Session {
  testsupport::TempDir dir{"cgxs"};
  std::unique_ptr<FILE, FileCloser> file;
  ContextPtr cx = create_context();
  Recorder rec;
  CgxTable table{};
  int open_status = 0;
  explicit Session(const std::string& bytes, float surface = 0, int device_colours = 0) {
    rec.surface = surface;
    rec.device_colours = device_colours;
    table[43] = reinterpret_cast<CgxSlot>(+[](void* d, int, void* block, int&) {
      float size = recorder(d).surface;
      if (size <= 0) return;
      auto* ws = static_cast<CgxWorkstation*>(block);
      ws->width = ws->height = size;
      ws->x_pixels = ws->y_pixels = static_cast<int>(size);
    });
    table[14] = reinterpret_cast<CgxSlot>(+[](void* d, int index, int, const float* rgb, int&) {
      recorder(d).colours.insert(recorder(d).colours.end(), {static_cast<float>(index), rgb[0], rgb[1], rgb[2]});
    });
    table[44] = reinterpret_cast<CgxSlot>(+[](void* d, int, void* block, int&) {
      if (recorder(d).device_colours <= 0) return;
      auto* caps = static_cast<CgxColourCaps*>(block);
      caps->colours = recorder(d).device_colours;
      caps->background[0] = caps->background[1] = caps->background[2] = 1;
    });
    table[51] = reinterpret_cast<CgxSlot>(+[](void* d, int, float* rgb, int*, int&) {
      if (!recorder(d).map_light) return;
      if (rgb[0] > 0.9f && rgb[1] > 0.9f && rgb[2] > 0.9f) rgb[0] = rgb[1] = rgb[2] = 1;
    });
    table[57] = reinterpret_cast<CgxSlot>(+[](void* d, const void* rec, int&) {
      recorder(d).line_masks.push_back(static_cast<const CgxLineAttr*>(rec)->mask);
    });
    table[12] = reinterpret_cast<CgxSlot>(+[](void* d, const float* r, int&) {
      recorder(d).clips.insert(recorder(d).clips.end(), r, r + 4);
    });
    table[59] = reinterpret_cast<CgxSlot>(+[](void* d, int index, int nx, int ny, const float* v, int rgb, int&) {
      auto& p = recorder(d).patterns;
      p.insert(p.end(), {static_cast<float>(index), static_cast<float>(nx), static_cast<float>(ny),
                         static_cast<float>(rgb)});
      p.insert(p.end(), v, v + nx * ny * (rgb ? 3 : 1));
    });
    table[25] = reinterpret_cast<CgxSlot>(+[](void* d, const CgxLineAttr*, int n, const float* p, int&) {
      recorder(d).polylines.emplace_back(p, p + 2 * n);
      return 0;
    });
    table[13] = reinterpret_cast<CgxSlot>(+[](void* d, const float* v, int&) {
      recorder(d).viewports.insert(recorder(d).viewports.end(), v, v + 4);
    });
    table[70] = reinterpret_cast<CgxSlot>(+[](void* d, int kind, const char* name, int&) {
      if (kind == 3) recorder(d).pictures.push_back(name);
    });
    table[78] = reinterpret_cast<CgxSlot>(+[](void* d, int code, int, int, long, long) {
      recorder(d).codes.push_back(code);
    });
    table[20] = reinterpret_cast<CgxSlot>(+[](void* d, long, int phase, int id, int kind, int&) {
      Recorder& r = recorder(d);
      if (phase == 1 && id == 0 && kind == 1) r.drawn.push_back(r.pictures.empty() ? "?" : r.pictures.back());
    });
    table[69] = reinterpret_cast<CgxSlot>(+[](void* d, int, const float* v, int n, int&) {
      recorder(d).descriptors.insert(recorder(d).descriptors.end(), v, v + n);
    });
    table[53] = reinterpret_cast<CgxSlot>(+[](void* d, int, const char* text, int&) {
      recorder(d).messages.push_back(text);
    });
    CgxCell cells[5] = {};
    cells[1].p = &table;
    cells[2].p = &rec;
    cells[3].i = 1;
    cells[4].i = 1;
    int st = 0;
    cgx_call(cx.get(), 2, 5, cells, st);
    EXPECT_EQ(st, 0);
    auto path = dir / "in.cgm";
    testsupport::write_file(path, bytes);
    FILE* f = nullptr;
    int enc = 0;
    open_status = cgx_detect_encoding(cx.get(), path.c_str(), enc, f);
    file.reset(f);
    if (open_status) return;
    CgxCell open[3] = {};
    open[0].p = f;
    open[1].i = enc;
    open[2].i = 80;
    testing::internal::CaptureStdout();  // the empty-picture warnings
    cgx_call(cx.get(), 1, 3, open, open_status);
    testing::internal::GetCapturedStdout();
  }
  // Operation 3 with the selectors; the status.
  int interpret(const std::vector<int>& selectors) {
    std::vector<CgxCell> cells(selectors.size() + 1);
    cells[0].i = static_cast<int>(selectors.size());
    for (size_t k = 0; k < selectors.size(); ++k) cells[k + 1].i = selectors[k];
    int st = 0;
    testing::internal::CaptureStdout();
    cgx_call(cx.get(), 3, static_cast<int>(cells.size()), cells.data(), st);
    testing::internal::GetCapturedStdout();
    return st;
  }
};

}  // namespace cgxtest

namespace cgxtest {

// Walks a metafile from where its open left it to END METAFILE: the points
// of lines and polygons are read here, every other element but the
// primitives goes through the interpreter's class handlers. One line per
// element: "class/id" and the values read or set (rounded to integers).
inline std::vector<std::string> walk(Session& s) {
  CgxContext& cx = *s.cx;
  std::vector<std::string> out;
  testing::internal::CaptureStdout();
  for (int guard = 0; guard < 100000; ++guard) {
    std::string line = std::to_string(cx.cdopcl) + "/" + std::to_string(cx.cdopid);
    int st = 0;
    if (guard > 0) {
      cgx_read_header(cx, st);
      if (st) {
        out.push_back("error " + std::to_string(st));
        break;
      }
      line = std::to_string(cx.cdopcl) + "/" + std::to_string(cx.cdopid);
      std::vector<float> v(4096);
      auto add = [&](double x) { line += " " + std::to_string(std::lround(x)); };
      if (cx.cdopcl == 4 && (cx.cdopid == 1 || cx.cdopid == 7)) {
        cx.point_list_start = true;
        cgx_read_params(cx, kCgxIncrPoint, 4096, v.data(), st);
        for (int k = 0; k < st; ++k) add(v[k]);
      } else if (cx.cdopcl != 4) {
        cgx_dispatch(cx, st);
        if (st) line += " status " + std::to_string(st);
      }
      // Attribute values as the interpreter keeps them (colours in
      // thousandths, after the colour value extent).
      const CgxAttributes& a = cx.attr;
      auto colour = [&](int index, const float* rgb) {
        if (cx.desc.colour_mode == 0) return add(index);
        for (int k = 0; k < 3; ++k) add(rgb[k] * 1000);
      };
      if (cx.cdopcl == 5 && st == 0) {
        switch (cx.cdopid) {
          case 3: add(cx.desc.line_width_mode ? a.line_width_factor : a.line_width); break;
          case 4: colour(a.line_colour, a.line_rgb); break;
          case 14: colour(a.text_colour, a.text_rgb); break;
          case 15: add(a.char_height); break;
          case 16:
            for (float c : {a.up[0], a.up[1], a.base[0], a.base[1]}) add(c);
            break;
          case 18: add(a.halign), add(a.valign); break;
          case 22: add(a.interior); break;
          case 23: colour(a.fill_colour, a.fill_rgb); break;
          case 28: add(cx.desc.edge_width_mode ? a.edge_width_factor : a.edge_width); break;
          case 29: colour(a.edge_colour, a.edge_rgb); break;
          case 30: add(a.edge_visibility); break;
        }
      }
    }
    out.push_back(line);
    if (cx.cdopcl == 0 && cx.cdopid == 2) break;
    cgx_finish_element(cx, false, st);
  }
  testing::internal::GetCapturedStdout();
  return out;
}

}  // namespace cgxtest
