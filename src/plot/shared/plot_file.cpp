// The plot-file library.
#include "plot/shared/plot_file.h"

#include "host/graphics_files.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "mapslots/kernel_device.h"
#include "mapslots/records.h"
#include "vkbase/files.h"
#include "vkbase/plot_files.h"
#include "vkbase/text.h"

namespace {

// Writes a vector plot file as a run of PTWRIT records, with the unit, extents, text size and
// suspension held in one shared record. PLTOPN creates the file, PLTBEG resets the extents and
// writes the opening records, and the drawing and text calls then add records and widen the
// extents. Operation 999 closes the file and stamps the extents on it by name. While suspended,
// drawing, pen and text calls write nothing, but the end of the plot still goes through.
constexpr float kUnset = -9.9e-20f;
constexpr float kHuge = 9.9e20f;
constexpr int kPlotFileDevice = 1039;

void write(int code, float x, float y, int i = 0, int j = 0, const char* text = " ",
           int length = 1) {
  PlotFileCommon& m = metafl();
  float xy[2] = {x, y};
  int ij[2] = {i, j};
  int status = 0;
  PTWRIT(m.unit, code, xy, ij, text, length, status);
}

// Coordinates and heights are written as given when the plot-file device
// itself is current; as an echo of another device they take the plot scale.
float scaled(float v) {
  return kernel_device().code == kPlotFileDevice ? v : v * metafl().scale;
}

void extend(float x, float y) {
  PlotFileCommon& m = metafl();
  m.xmin = std::min(m.xmin, x);
  m.xmax = std::max(m.xmax, x);
  m.ymin = std::min(m.ymin, y);
  m.ymax = std::max(m.ymax, y);
}

}  // namespace

PlotFileCommon& metafl() {
  static PlotFileCommon common = [] {
    PlotFileCommon c;
    std::memset(c.name, ' ', sizeof c.name);
    return c;
  }();
  return common;
}

void PLTOPN(const char* name, int length, int& status) {
  PlotFileCommon& m = metafl();
  if (m.unit > 0) PTCLOS(m.unit);
  m.unit = -1;
  m.drawn = 0;
  m.counter = 0;
  m.suspended = 0;
  // This flag mirrors m.suspended for code outside the library, so both must change together.
  cp_plot_suspended() = 0;
  ANAME(name, length, m.name, static_cast<int>(sizeof m.name), -17);
  PTCREA(m.unit, m.name, static_cast<int>(sizeof m.name), status);
  if (status != 0) m.unit = -1;
}

void PLTINI() {
  PlotFileCommon& m = metafl();
  m.scale = 1.0f;
  m.unit = -1;
  std::memset(m.name, ' ', sizeof m.name);
}

void PLTCLS() {
  PlotFileCommon& m = metafl();
  if (m.unit <= 0) return;
  PTCLOS(m.unit);
  std::memset(m.name, ' ', sizeof m.name);
  m.unit = -1;
}

void PLTBEG() {
  PlotFileCommon& m = metafl();
  m.last_angle = m.last_height = kUnset;
  // The limits start inverted so that the first point sets all four of them.
  m.xmin = m.ymin = kHuge;
  m.xmax = m.ymax = -kHuge;
  write(6, 0.0f, 0.0f);
  write(7, 1.0f, 1.0f);
}

void PLTDRW(const float& x_in, const float& y_in, const int& operation) {
  PlotFileCommon& m = metafl();
  if (m.suspended != 0 && operation != 999) return;
  float x = scaled(x_in), y = scaled(y_in);
  if (operation == 999) {
    write(1, 0.0f, 0.0f);
    write(5, 0.0f, 0.0f);
    char name[128];
    // The name is copied first because PLTCLS blanks it, and PTBNDW needs it after the file is
    // closed.
    std::memcpy(name, m.name, sizeof name);
    PLTCLS();
    int status = 0;
    PTBNDW(name, static_cast<int>(sizeof name), m.xmin, m.ymin, m.xmax, m.ymax, status);
    return;
  }
  if (operation == 10 || operation == 11 || operation == 12) {
    m.drawn = 1;
    if (operation == 10)
      write(10, x_in, y_in);  // fill value and outline flag, never scaled
    else
      write(operation, x, y);
    // Only vertices widen the extents; operation 10 carries a fill value and a flag in place of a
    // position.
    if (operation == 11) extend(x, y);
    return;
  }
  if (operation == 2) m.drawn = 1;
  // Move 3 becomes record code 1, and draw 2 stays code 2.
  write(4 - operation, x, y);
  extend(x, y);
}

void PLTPEN(const int& pen) {
  if (metafl().suspended != 0) return;
  write(0, 0.0f, 0.0f, pen, 0);
}

void PLTSYM(const float& x_in, const float& y_in, const float& height_in, const char* text,
            int length, const float& angle, const int& n) {
  PlotFileCommon& m = metafl();
  if (m.suspended != 0) return;
  m.drawn = 1;
  float x = scaled(x_in), y = scaled(y_in), height = scaled(height_in);
  // A size record is written only when the angle or height differs by 0.0005 or more from the last
  // one written. The cosine and sine are kept with it for later text of the same size.
  if (std::fabs(angle - m.last_angle) >= 0.0005f || std::fabs(height - m.last_height) >= 0.0005f) {
    write(4, height, angle);
    double radians = angle * 0.01745329252;
    m.cosine = static_cast<float>(std::cos(radians));
    m.sine = static_cast<float>(std::sin(radians));
    m.last_angle = angle;
    m.last_height = height;
  }
  extend(x, y);
  // The text is taken to be one height wide per character along its baseline: 4 characters of
  // height 0.5 at angle 0 reach 2 to the right.
  extend(x + n * height * m.cosine, y + n * height * m.sine);
  write(1, x, y);
  // Pieces of 8 characters; the code is minus the characters that count.
  for (int k = 0; 8 * k < n; ++k) {
    char piece[8];
    for (int c = 0; c < 8; ++c) {
      int at = 8 * k + c;
      piece[c] = at < length && at < n ? text[at] : ' ';
    }
    // For n = 11 the codes are -8 and then -3, and the second piece is filled up with blanks.
    write(-std::min(8, n - 8 * k), x, y, 0, 0, piece, 8);
  }
}

void PLTSCL(const float& scale) { metafl().scale = scale; }

void PLTSUS(const int& flag) {
  PlotFileCommon& m = metafl();
  if (flag != 0)
    ++m.counter;
  else if (m.counter > 0)
    --m.counter;
  // Calls nest: two nonzero flags and one zero leave the counter at 1, so writing stays suspended
  // until a second zero.
  m.suspended = m.counter > 0 ? 1 : 0;
  cp_plot_suspended() = m.suspended;
}

void PLTRST() {
  metafl().counter = 0;
  metafl().suspended = 0;
  cp_plot_suspended() = 0;
}

int PLTQSU(int& flag) {
  flag = metafl().suspended;
  return flag;
}

void PLTQDR(int& drawn) { drawn = metafl().drawn; }
void PLTQD2(int& drawn) { drawn = metafl().drawn; }

void PLTNAM(char* text, int length) {
  // The stored name has 128 characters and no terminator, so a longer buffer is filled with
  // blanks.
  for (int i = 0; i < length; ++i) text[i] = i < 128 ? metafl().name[i] : ' ';
}

void VALPGS(const int& item, float& value) { value = VALPGE(item); }
