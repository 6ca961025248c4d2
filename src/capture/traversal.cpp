// Replay of captured features, display windows, cover list entries and
// the selection sync.
#include "capture/traversal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/canvas/canvas_ops.h"
#include "capture/capture.h"
#include "display/bridge/display_map_wrappers.h"
#include "display/canvas/driver_state.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/map_wrappers.h"
#include "maplib/library/selection.h"
#include "mapslots/records.h"

namespace display {
namespace {

// Redraws captured features on the canvases and keeps their selection in step with the selection
// of the map data. A map extent is turned into capture units with the extent and scale held here,
// which must be set before a window is queried or drawn. QueryDisplayWindow() then passes that box
// to each display list, window_geometry() finds the ratio to pixels, and DrawTraversedFeatures()
// interprets the command words of the selected features. The f77_ entries at the end only convert
// texts and references and pass the call on.
struct Module {
  double extent[4]{};
  double scale = 0;
  // In hundredths: 100 counts as 1.0 when DrawTraversedFeatures() derives its thresholds, and 200
  // doubles that.
  int tolerance = 100;
};
Module& mod() {
  static Module m;
  return m;
}

// The d members are canvas pixels of the extent's two corners, while x0 and y0 are its low corner
// in capture units. One capture unit covers a * f pixels.
struct Window {
  int number = 0;
  int dx0 = 0, dy0 = 0, dx1 = 0, dy1 = 0;
  double x0 = 0, y0 = 0, a = 0, f = 1;
};

// Capture units count from the low corner of the captured area: with an extent starting at 1000
// and a scale of 0.5, map x 1200 becomes 100. An extent reaching outside the captured area gives
// negative values.
void capture_window(const double* e, double* x0, double* y0, double* x1, double* y1) {
  const Module& m = mod();
  *x0 = (e[0] - m.extent[0]) * m.scale;
  *x1 = (e[2] - m.extent[0]) * m.scale;
  *y0 = (e[1] - m.extent[1]) * m.scale;
  *y1 = (e[3] - m.extent[1]) * m.scale;
}

// Makes canvas slot n the current one: 0, or the status of a slot not open.
int select_canvas_slot(int n) { return cankurC(n); }

double pixel_factor() {
  float f = 0;
  // Never returns 0, because window_geometry() and the polyline offsets divide by it.
  if (get_pixel_factor(&f) != 1 || f == 0) return 1.0;
  return f;
}

// The geometry of a map extent on the current canvas; false without one.
bool window_geometry(const double* e, Window* w) {
  if (get_current_canvas_number(&w->number) != 1) return false;
  std::int16_t px = 0, py = 0;
  world_to_pixels(w->number, e[0], e[1], &px, &py);
  w->dx0 = px;
  w->dy0 = py;
  world_to_pixels(w->number, e[2], e[3], &px, &py);
  w->dx1 = px;
  w->dy1 = py;
  double x1 = 0, y1 = 0;
  capture_window(e, &w->x0, &w->y0, &x1, &y1);
  const double W = w->dx1 - w->dx0, H = w->dy0 - w->dy1, cw = x1 - w->x0, ch = y1 - w->y0;
  double ratio = 0;
  // Takes the smaller of the two ratios so that the whole extent fits. With 400 by 300 pixels and
  // 200 by 100 capture units, 1.33 < 2 picks 400 / 200 = 2 rather than 3. A side of zero length
  // gives 0 instead of a division by zero.
  if (H != 0 && ch != 0 && W / H < cw / ch)
    ratio = cw != 0 ? W / cw : 0;
  else
    ratio = ch != 0 ? H / ch : 0;
  w->f = pixel_factor();
  // The pixel factor is taken out here and multiplied back in when drawing: a ratio of 2 with f =
  // 2 gives a = 1.
  w->a = ratio / w->f;
  return true;
}

template <class F>
void for_each_cover_entry(bool active_only, F f) {
  for (auto& e : capture_state().covers) {
    if (active_only && e->active != 1) continue;
    for (auto& ce : e->entries) f(*e, *ce);
  }
}

// The first cover entry with these names of every list entry matching the
// code (the feature class too when asked).
template <class F>
void for_each_named(const std::string& cover, const std::string& subclass, int code,
                    bool class_too, F f) {
  for (auto& e : capture_state().covers) {
    if (e->class_code != code || (class_too && e->feature_class != code)) continue;
    for (auto& ce : e->entries)
      if (cover == ce->cover && subclass == ce->subclass) {
        f(*e, *ce);
        break;
      }
  }
}

// Flags are stored unchecked, so a value other than 0 or 1 is listed without a word, and its entry
// is not drawn either.
const char* active_name(int a) { return a == 1 ? "ON" : a == 0 ? "OFF" : ""; }

std::string entry_text(const gri_cover_list_entry& e, bool with_flag) {
  std::string s = std::to_string(e.id) + " " + e.cover + " " + feature_class_name(e.feature_class);
  if (e.subclass[0]) s += std::string(".") + e.subclass;
  if (with_flag) s += std::string(" ") + active_name(e.active);
  return s;
}

void list_entries(char* buffer, int size, bool active_only) {
  std::string text;
  for (const auto& e : capture_state().covers)
    if (!active_only || e->active == 1) text += entry_text(*e, !active_only) + ",";
  // With nothing to list the buffer is left as it was, which list_into() relies on. Otherwise each
  // entry ends with a comma, the last one too, and the text is cut to size - 1 characters.
  if (text.empty() || !buffer || size <= 0) return;
  const std::size_t n = std::min(text.size(), static_cast<std::size_t>(size - 1));
  std::memcpy(buffer, text.data(), n);
  buffer[n] = 0;
}

void report_entries(bool active_only) {
  for (const auto& e : capture_state().covers)
    if (!active_only || e->active == 1) {
      const std::string s = entry_text(*e, !active_only);
      informC(s.c_str(), static_cast<int>(s.size()));
    }
  std::fflush(stdout);
}

// Turns the counts s and t into a selection of the list. With s = t = 5, or t = 0, all features
// are selected. With s = 0 and t = 5, hide_when_none decides between none and all. With s = 2 and
// t = 5, the list is cleared and the records are selected one by one.
void sync(DisplayList* list, const char* cover, int code, const char* subclass, bool hide_when_none) {
  int s = 0, t = 0;
  selmemC(cover, code, subclass, &s, &t);
  if (t == 0 || (s == t && s > 0) || (s == 0 && t > 0 && !hide_when_none)) {
    SetAllSelections(list, 1);
    return;
  }
  SetAllSelections(list, 0);
  if (s == 0) return;
  // The record goes in as the last one handled, 0 at the start, and comes back as the next; 0
  // coming back ends the loop.
  for (int record = 0;;) {
    selnxtC(&record);
    if (record == 0) break;
    SelectFeature(list, record);
  }
}

}  // namespace

void SetTraverseExtent(const double* extent) { std::copy(extent, extent + 4, mod().extent); }
void SetTraverseScale(double scale) { mod().scale = scale; }

void QueryDisplayWindow(int n, const double* e) {
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  capture_window(e, &x0, &y0, &x1, &y1);
  // QBox takes y before x, and the casts cut toward zero.
  const QBox box{static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x0),
                 static_cast<std::int32_t>(y1), static_cast<std::int32_t>(x1)};
  // Inactive entries are queried too. InitTraverseFeatures() marks the window as queried for all
  // lists at once, so an entry switched on later already has its features.
  for_each_cover_entry(false, [&](gri_cover_list_entry&, gri_cover_entry& ce) {
    if (ce.list) WindowQuery(ce.list.get(), n, &box);
  });
}

void DrawTraversedFeatures(const featureTree& tree, double a, double f, double x0, double y0,
                           int dx0, int dy1, int feature_class) {
  // Pixels per capture unit. The thresholds p and q below are in capture units, so they grow as
  // the drawing shrinks.
  const double s = f * a;
  const bool points = feature_class == 1 || feature_class == 4;
  double p = 0, q = 0;
  // Feature classes 1 and 4 keep both thresholds at 0, so neither their features nor their lines
  // are thinned out.
  if (!points) {
    if (s >= 0.5) {
      p = q = 1;
    } else {
      // With a tolerance of 100 and s = 0.1, p is 1 / 0.1 = 10 and q is the side of the square
      // with diagonal 10, about 7.07. Neither falls below 1.
      p = std::max(1.0, (mod().tolerance / 100.0) / s);
      q = std::max(1.0, std::sqrt(p * p / 2));
    }
  }
  std::vector<float> xy;
  for (const auto& [recno, feature] : tree) {
    const gri_feature_entry& ft = *feature;
    if (ft.selected == 0) continue;
    const QBox& b = ft.box;
    // Dropped only if the box is small in both directions, so a long thin feature stays.
    if (!points && b.xmax - b.xmin < q && b.ymax - b.ymin < q) continue;
    const bool is_short = ft.longest < p;
    const bool fixed = ft.size_mode == 1 || ft.size_mode == 2;
    double offx = 0, offy = 0, tq = q, tp = p;
    // Such a feature keeps its captured size and only its anchor follows the map. In mode 2, with
    // a box from 100 to 120, bx is 90; with x0 = 50 and a * f = 2, offx is 80 - 100 = -20. The box
    // is then drawn from 80 to 100, still 20 wide.
    if (fixed) {
      const double bx = ft.size_mode == 2 ? b.xmin - (b.xmax - b.xmin) / 2.0 : b.xmin;
      const double by = ft.size_mode == 2 ? b.ymin - (b.ymax - b.ymin) / 2.0 : b.ymin;
      offx = (bx - x0) * a * f - b.xmin;
      offy = (by - y0) * a * f - b.ymin;
      tq = a * q;
      tp = a * p;
    }
    auto tx = [&](double c, double scale) {
      return fixed ? std::trunc(c + offx) : std::trunc((c - x0) * scale);
    };
    auto ty = [&](double c, double scale) {
      return fixed ? std::trunc(c + offy) : std::trunc((c - y0) * scale);
    };
    double lx = 0, ly = 0, rx = 0, ry = 0;
    bool first_line = true;
    const std::vector<std::int32_t>& w = ft.commands;
    const std::size_t end = w.size();
    // Word 0 is the byte count, so commands start at 1 and end at the first 0 in a code's place.
    for (std::size_t i = 1; i < end && w[i] != 0;) {
      const std::int32_t op = w[i];
      // Counts from the current i, so operands must be read before i moves on. Past the end of the
      // block it gives 0.
      auto operand = [&](std::size_t k) { return i + k < end ? w[i + k] : 0; };
      switch (op) {
        case 1: set_line_color_all(static_cast<COLORREF>(operand(1))); i += 2; break;
        case 2:
        case 3:
          set_saved_fill_pixel(static_cast<std::uint32_t>(operand(1)));
          set_fill_color_all(static_cast<COLORREF>(operand(1)));
          i += 2;
          break;
        // A width of 0 is drawn as 1.
        case 4: set_line_width(static_cast<std::int16_t>(operand(1) == 0 ? 1 : operand(1))); i += 2; break;
        case 8: set_line_cap(operand(1)); i += 2; break;
        case 9: set_line_join(operand(1)); i += 2; break;
        case 6: {
          double x1 = operand(1), y1 = operand(2), x2 = operand(3), y2 = operand(4);
          i += 5;
          bool keep = true;
          if (tp > 1) {
            const double ddx = x2 - x1, ddy = y2 - y1;
            // Features with a long enough line lose their tiny lines one by one. In the others
            // that could remove everything, so their small lines are merged instead, with rx, ry
            // holding the end of the last line drawn.
            if (!is_short) {
              keep = !((std::fabs(ddx) < tq && std::fabs(ddy) < tq) || ddx * ddx + ddy * ddy < tp);
            } else if (first_line) {
              rx = x2;
              ry = y2;
            } else if (std::fabs(ddx) >= tq || std::fabs(ddy) >= tq) {
              rx = x2;
              ry = y2;
            } else if (std::fabs(std::trunc(x2 - rx)) < tq && std::fabs(std::trunc(y2 - ry)) < tq) {
              keep = false;
            } else {
              // The line is drawn from the last drawn end, bridging those left out. With tq = 7
              // and lines ending at x = 3, 6, 9 and 12, the first is drawn, the next two are only
              // 3 and 6 away and are dropped, and the last is drawn from 3 to 12.
              x1 = rx;
              y1 = ry;
              rx = x2;
              ry = y2;
            }
          }
          first_line = false;
          // Leaves the switch only; i already stands on the next command.
          if (!keep) break;
          // Canvas units of the line as pixels, offset as the polylines are.
          const float line[4] = {static_cast<float>(dx0 + tx(x1, a) * f), static_cast<float>(dy1 + ty(y1, a) * f),
                                 static_cast<float>(dx0 + tx(x2, a) * f), static_cast<float>(dy1 + ty(y2, a) * f)};
          canvas_polyline(2, line, 1);
          break;
        }
        case 7:
        case 10: {
          const int n = std::max(0, operand(1));
          const bool polygon = op == 10;
          const double limit = polygon ? tq : tp;
          const double scale = polygon ? s : a;
          xy.clear();
          lx = ly = 0;
          bool any = false;
          // The second test keeps the reads inside the block even if the count claims more points
          // than there are.
          for (int k = 0; k < n && i + 3 + 2 * static_cast<std::size_t>(k) < end; ++k) {
            const double x = w[i + 2 + 2 * static_cast<std::size_t>(k)];
            const double y = w[i + 3 + 2 * static_cast<std::size_t>(k)];
            // Measured from the last point kept, not the last one read, so small steps add up:
            // with a limit of 10, x values 0, 4, 8 and 12 on one level keep 0 and 12. The first
            // point is kept in any case.
            if (tp > 1 && any && std::fabs(std::trunc(x - lx)) < limit &&
                std::fabs(std::trunc(y - ly)) < limit)
              continue;
            any = true;
            lx = x;
            ly = y;
            // For code 7 these are pixels divided by f, unlike the two-point line above. With f =
            // 2, dx0 = 100, a = 1 and x 30 units from x0, this gives 50 + 30 = 80, where the line
            // would give 160.
            xy.push_back(static_cast<float>(dx0 / f + tx(x, scale)));
            xy.push_back(static_cast<float>(dy1 / f + ty(y, scale)));
          }
          // Steps over all points of the command, however many were kept.
          i += 2 + 2 * static_cast<std::size_t>(n);
          const int kept = static_cast<int>(xy.size() / 2);
          if (polygon)
            canvas_fill_polygon(kept, xy.data(), 0);
          else
            canvas_polyline(std::min(kept, kMaxPolylinePoints), xy.data(), 0);
          break;
        }
        case 5: i += 1; break;
        // Skips one word, the length block_is_sound() assumes for such codes.
        default: i += 1; break;
      }
    }
  }
}

void InitTraverseFeatures(int* n, double* xmin, double* ymin, double* xmax, double* ymax, int*,
                          int* clear) {
  const double e[4] = {*xmin, *ymin, *xmax, *ymax};
  // The query must come before the drawing, which reads the features of window n from each list.
  // It is repeated only when the window is marked as needing it.
  if (display_window_needs_query(*n)) {
    QueryDisplayWindow(*n, e);
    display_window_queried(*n);
  }
  Window w;
  if (!window_geometry(e, &w)) return;
  if (*clear) clear_canvas_rect(w.dx0, w.dy1, w.dx1, w.dy0);
  for (auto& entry : capture_state().covers) {
    if (entry->active != 1) continue;
    for (auto& ce : entry->entries) {
      if (!ce->list) {
        cap_error("InitTraverseFeatures: display list is NULL");
        return;
      }
      // Window numbers start at 1 and the vector at 0. A number out of range ends the whole
      // redraw, not just this entry.
      if (*n < 1 || *n > ce->list->maxDisplayWindows) {
        cap_error("InitTraverseFeatures: displayWindow out of bounds");
        return;
      }
      DrawTraversedFeatures(ce->list->window[static_cast<std::size_t>(*n - 1)].tree, w.a, w.f, w.x0,
                            w.y0, w.dx0, w.dy1, entry->feature_class);
    }
  }
}

void DrawFeatureTree(const featureTree* tree, int feature_class, int) {
  if (!tree) return;
  // Read before the loop, which changes the current slot; the last two are put back at the end.
  const int slots = display::valcanC(1), current = display::valcanC(2), through = display::valcanC(3);
  candrwC(0);
  for (int i = 1; i <= slots; ++i) {
    // Slots that are not open are passed over. The slot number also serves as the display window
    // number below.
    if (select_canvas_slot(i) != 0 || display::valcanC(6) != 1) continue;
    double e[4] = {0, 0, 0, 0};
    GETDEX(e);
    if (display_window_needs_query(i)) {
      QueryDisplayWindow(i, e);
      display_window_queried(i);
    }
    Window w;
    if (!window_geometry(e, &w)) continue;
    DrawTraversedFeatures(*tree, w.a, w.f, w.x0, w.y0, w.dx0, w.dy1, feature_class);
  }
  candrwC(through);
  select_canvas_slot(current);
}

void DrawSingleFeature(const char* cover, const char* subclass, int* code, int* recno) {
  bool done = false;
  for_each_named(cover, subclass, *code, true, [&](gri_cover_list_entry& e, gri_cover_entry& ce) {
    if (done) return;
    // Several list entries may match, and for_each_named() visits them all; only the first counts,
    // even if it has no list or lacks the record.
    done = true;
    if (!ce.list) return;
    std::unique_ptr<featureTree> tree = CreateSingleFeatureTree(ce.list.get(), *recno);
    if (tree) DrawFeatureTree(tree.get(), e.feature_class, 0);
  });
}

void ListCoverEntries(char* buffer, int size) { list_entries(buffer, size, false); }
void ListActiveCoverEntries(char* buffer, int size) { list_entries(buffer, size, true); }
void ReportCoverEntries() { report_entries(false); }
void ReportActiveCoverEntries() { report_entries(true); }

void SetAllCoverEntriesActive(int* flag) {
  for (auto& e : capture_state().covers) e->active = *flag;
}

// The flag is stored unchecked, and only 1 makes the entry drawn. An unknown id changes nothing
// and leaves status at -1.
void SetCoverEntryActive(int* id, int* flag, int* status) {
  *status = -1;
  for (auto& e : capture_state().covers)
    if (e->id == *id) {
      e->active = *flag;
      *status = 0;
      return;
    }
}

void FindCoverEntry(int* id, int* status) {
  *status = -1;
  for (auto& e : capture_state().covers)
    if (e->id == *id) *status = 0;
}

void SetCaptureFlag(int* tolerance) { mod().tolerance = *tolerance; }
void GetCaptureFlag(int* tolerance) { *tolerance = mod().tolerance; }

void SelectAllCaptured() {
  for_each_cover_entry(false, [](gri_cover_list_entry&, gri_cover_entry& ce) {
    if (ce.list) SetAllSelections(ce.list.get(), 1);
  });
}

// Here the code is compared with the class code alone, while DrawSingleFeature() wants the feature
// class to match it too.
void SelectAllOfCover(const char* cover, const char* subclass, int* code) {
  for_each_named(cover, subclass, *code, false, [](gri_cover_list_entry&, gri_cover_entry& ce) {
    if (ce.list) SetAllSelections(ce.list.get(), 1);
  });
}

void SyncAllSelections() {
  for_each_cover_entry(false, [](gri_cover_list_entry& e, gri_cover_entry& ce) {
    // With false, a cover with s = 0 stays fully selected and so remains visible;
    // SyncCoverSelection() passes true and hides it.
    if (ce.list) sync(ce.list.get(), ce.cover, e.class_code, e.subclass, false);
  });
}

void SyncCoverSelection(const char* cover, const char* subclass, int* code) {
  for_each_named(cover, subclass, *code, false, [&](gri_cover_list_entry&, gri_cover_entry& ce) {
    if (ce.list) sync(ce.list.get(), cover, *code, subclass, true);
  });
}

}  // namespace display

using namespace display;

namespace {
std::string field(const char* text, int length) { return f772c(text, std::max(0, length)); }
void list_into(char* text, int length, void (*list)(char*, int)) {
  if (length <= 0) return;
  // The caller's text is loaded first because the listing leaves the buffer alone when there are
  // no entries, and the same text then goes back.
  std::string out = field(text, length);
  // One character more than the caller's field, so the listing can fill the whole field and still
  // end with a zero.
  out.resize(static_cast<std::size_t>(length) + 1, '\0');
  list(out.data(), length + 1);
  cee2f77(out.c_str(), text, length);
}
}  // namespace

void f77_InitTraverseFeatures(int& display_window, double* extent, int& ignored, int& clear) {
  InitTraverseFeatures(&display_window, &extent[0], &extent[1], &extent[2], &extent[3], &ignored,
                       &clear);
}
void f77_ListCoverEntries(char* text, int length) { list_into(text, length, ListCoverEntries); }
void f77_ListActiveCoverEntries(char* text, int length) {
  list_into(text, length, ListActiveCoverEntries);
}
void f77_ReportCoverEntries() { ReportCoverEntries(); }
void f77_ReportActiveCoverEntries() { ReportActiveCoverEntries(); }
void f77_SetAllCoverEntriesActive(int& flag) { SetAllCoverEntriesActive(&flag); }
void f77_SetCoverEntryActive(int& id, int& flag, int& status) { SetCoverEntryActive(&id, &flag, &status); }
void f77_FindCoverEntry(int& id, int& status) { FindCoverEntry(&id, &status); }
void f77_DrawSingleFeature(char* cover, int& cover_length, int& code, char* subclass,
                           int& subclass_length, int& recno) {
  // The temporary strings live until the call returns, so the pointers hold for its whole length.
  // The argument order differs here: the code comes before the subclass outside and after it
  // inside.
  DrawSingleFeature(field(cover, cover_length).c_str(), field(subclass, subclass_length).c_str(),
                    &code, &recno);
}
void f77_SetCaptureFlag(int& tolerance) { SetCaptureFlag(&tolerance); }
void f77_GetCaptureFlag(int& tolerance) { GetCaptureFlag(&tolerance); }
void f77_SelectAllCaptured() { SelectAllCaptured(); }
void f77_SyncAllSelections() { SyncAllSelections(); }
void f77_SelectAllOfCover(char* cover, int& cover_length, int& code, char* subclass,
                          int& subclass_length) {
  SelectAllOfCover(field(cover, cover_length).c_str(), field(subclass, subclass_length).c_str(), &code);
}
void f77_SyncCoverSelection(char* cover, int& cover_length, int& code, char* subclass,
                            int& subclass_length) {
  SyncCoverSelection(field(cover, cover_length).c_str(), field(subclass, subclass_length).c_str(), &code);
}
