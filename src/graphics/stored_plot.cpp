// Drawing a stored plot file: its records read one by one and drawn on the
// current device through the kernel's own routines (lines, panels, markers,
// texts and pens), at the caller's scale and offset. The kernel state is
// saved on entry and put back at the end, so only the drawing remains.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/igl.h"
#include "graphics/stored_plot.h"
#include "graphics/text.h"
#include "plot/shared/plot_file.h"
#include "drawing/colour.h"
#include "vkbase/basesys.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/plot_files.h"
#include "vkbase/text.h"
#include "vkbase/user_break.h"

namespace {

constexpr int kName = 128;
constexpr int kSaveWords = 400;
constexpr int kPanelPoints = 5000;
constexpr int kPiece = 8;

// The name as the plot-file library keeps it: expanded, blanks cut.
std::string expanded_name(const char* name, int length) {
  char out[kName];
  ANAME(name, length, out, kName, -17);
  return std::string(out, static_cast<size_t>(LENCHR(out, kName)));
}

bool is_file_being_written(const char* name, int length) {
  char open[kName];
  PLTNAM(open, kName);
  const int used = LENCHR(open, kName);
  return used > 0 && std::string(open, static_cast<size_t>(used)) == expanded_name(name, length);
}

void message(const char* text) { NONFTL(text, static_cast<int>(std::char_traits<char>::length(text)), 0); }

int32_t* hardware(int n, int32_t* record) {
  int status = 0;
  HDWCLR(n, record, status);
  return record;
}

// One call's reading state: placement, the points collected for a line or
// a panel, and the text being assembled.
class PlotDrawing {
 public:
  explicit PlotDrawing(float factor) : f_(factor) {}

  // One record; false at the end of the plot.
  bool record(int code, const float* xy, const int* ij, const char* text) {
    if (code < 0) {
      // A code below -8 is a piece of 8: the piece holds no more.
      text_piece(code < -kPiece ? kPiece : -code, text);
      return true;
    }
    if (text_pending_) draw_text();
    switch (code) {
      case 1:
        flush();
        count_ = 0;
        add(xy);
        break;
      case 2:
        add(xy);
        if (count_ == IGL_LINE_POINTS) {
          line();
          keep_last();
        }
        break;
      case 3: {
        flush();
        float px = 0, py = 0;
        place(xy, px, py);
        MARKER(px, py, truncated(xy[0]));
        break;
      }
      case 4: {
        flush();
        TXSIZE(0, 0.0f, xy[0] * f_ * s_);
        TXANGL(xy[1]);
        break;
      }
      case 5: return false;
      case 6:
        flush();
        ox_ = xy[0] * s_ + ox_;
        oy_ = xy[1] * s_ + oy_;
        break;
      case 7:
        flush();
        s_ = xy[0] * s_;
        break;
      case 8:
      case 9: break;
      case 10:
        flush();
        FILPAN(truncated(xy[0]), xy[1] == 1.0f ? 1 : 0);
        count_ = 0;
        break;
      case 11: add(xy); break;
      case 12:
        // A panel longer than the buffer is not drawn.
        if (count_ <= kPanelPoints) PANEL(count_, x_.data(), y_.data());
        count_ = 0;
        break;
      default: {  // 0 and 13 on: a pen
        flush();
        int32_t pen[3];
        hardware(ij[0], pen);
        LINCLR(pen);
        TXTCLR(pen);
        MRKCLR(pen);
        break;
      }
    }
    return true;
  }

  void finish() { flush(); }

 private:
  static int truncated(float v) {
    if (!std::isfinite(v)) return 0;
    return static_cast<int>(std::clamp(v, -2.0e9f, 2.0e9f));
  }
  void place(const float* xy, float& px, float& py) const {
    px = (xy[0] * s_ + ox_) * f_;
    py = (xy[1] * s_ + oy_) * f_;
  }
  // The next point; beyond the buffer the count still grows.
  void add(const float* xy) {
    if (count_ < kPanelPoints) place(xy, x_[static_cast<size_t>(count_)], y_[static_cast<size_t>(count_)]);
    ++count_;
  }
  void keep_last() {
    x_[0] = x_[static_cast<size_t>(count_ - 1)];
    y_[0] = y_[static_cast<size_t>(count_ - 1)];
    count_ = 1;
  }
  void line() {
    int n = std::min(count_, IGL_LINE_POINTS);
    LINE(n, x_.data(), y_.data());
  }
  // Draw what lines collected: a single point waits for what follows.
  void flush() {
    if (count_ > 1) {
      line();
      count_ = 0;
    }
  }
  void text_piece(int n, const char* text) {
    flush();
    if (count_ == 1) {
      MOVE(x_[0], y_[0]);
      count_ = 0;
    }
    // Texts are cut at the kernel's longest.
    for (int i = 0; i < n && text_count_ < IGL_TEXT_CODES; ++i) text_[static_cast<size_t>(text_count_++)] = text[i];
    text_pending_ = true;
    if (n < kPiece) draw_text();
  }
  void draw_text() {
    TEXT(text_count_, text_.data(), IGL_TEXT_CODES);
    text_.fill(' ');
    text_count_ = 0;
    text_pending_ = false;
  }

  float f_;
  float s_ = 1.0f, ox_ = 0.0f, oy_ = 0.0f;
  std::array<float, kPanelPoints> x_{}, y_{};
  int count_ = 0;
  std::array<char, IGL_TEXT_CODES> text_ = filled();
  int text_count_ = 0;
  bool text_pending_ = false;
  static std::array<char, IGL_TEXT_CODES> filled() {
    std::array<char, IGL_TEXT_CODES> a;
    a.fill(' ');
    return a;
  }
};

}  // namespace

void FDWPLT(const char* name, int length, const float& scale, const float& x_offset, const float& y_offset,
            const float& factor, int& status) {
  status = -1;
  if (is_file_being_written(name, length)) return message("Unable to plot an open plot file.");
  int unit = -1, opened = 0;
  PTOPEN(unit, name, length, opened);
  if (opened != 0) {
    MESCHR(name, LENCHR(name, length), 0);
    return message("Error openning file %1%...");
  }
  int32_t pen0[3], pen1[3];
  hardware(1, pen1);
  std::vector<float> saved(kSaveWords);
  SVEALL(kSaveWords, saved.data());
  TXWORL();
  TRANSL(x_offset, y_offset);
  SCALE(scale, scale);
  LINCLR(pen1);
  TXTCLR(pen1);
  MRKCLR(pen1);
  SHDCLR(hardware(0, pen0));
  DASHPT(0);
  {
    PlotDrawing drawing(factor);
    BRKSET();
    for (;;) {
      if (QBREAK()) break;
      int code = 0, ij[2] = {};
      float xy[2] = {};
      char text[kPiece];
      int read = 0;
      PTREAD(unit, code, xy, ij, text, kPiece, read);
      if (read != 0 || !drawing.record(code, xy, ij, text)) break;
    }
    drawing.finish();
    BRKCLR();
  }
  CMCLOS();
  CMOPEN();
  status = 0;
  PTCLOS(unit);
  RESTOR(saved.data(), kSaveWords);
}
