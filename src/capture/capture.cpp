// Feature capture: cover list entries, cover entries with their display
// lists, the command list of the feature being captured and its packing,
// and the map laid out on the capture surface while a coverage is captured.
#include "capture/capture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "capture/traversal.h"
#include "display/canvas/canvas_numbers.h"
#include "display/canvas/canvas_records.h"
#include "display/bridge/display_map_wrappers.h"
#include "display/canvas/canvas_windows.h"
#include "vkbase/text.h"
#include "mapcomp/canvases.h"
#include "mapcomp/layout.h"
#include "mapcomp/map_wrappers.h"
#include "mapslots/records.h"
#include "mapslots/slot_stores.h"
#include "plot/shared/plot_file.h"

namespace display {
namespace {

// Map and page settings as they stood before a capture. save_map fills them, begin_capturing then
// overrides the live ones, and cap_cov_end puts these back.
struct SavedMap {
  double extent[4];
  double map_anchor[2], page_anchor[2];
  int map_flag, page_flag;
  double scale;
  double limits[4];
  int shift_type;
  double shift[2];
  double page_extent[4];
  double page_size[2];
};

// Position and unfinished feature shared by the cap_ calls and the Capture...Command callbacks.
// The two raw pointers refer to objects owned by capture_state().covers, so whatever removes
// entries there must reset them too.
struct Work {
  gri_cover_list_entry* current_list = nullptr;
  gri_cover_entry* current_cover = nullptr;
  bool at_head = false;  // the current cover entry is the list's head
  std::unique_ptr<gri_feature_entry> feature;
  std::vector<std::vector<std::int32_t>> commands;
  // Words in the packed command list so far. It starts at 1, not 0, to count the leading size word
  // that cap_feat_end writes.
  std::int32_t tally = 1;
  std::int32_t bounds[4]{};  // min x, min y, max x, max y
  SavedMap saved{};
};
Work& work() {
  static Work w;
  return w;
}

std::string text_of(const char* text, int length) { return f772c(text, std::max(0, length)); }

// Text longer than the field is cut to size - 1 characters so that the terminating zero always
// fits.
void copy_field(char* field, std::size_t size, const std::string& s) {
  const std::size_t n = std::min(s.size(), size - 1);
  std::memcpy(field, s.data(), n);
  field[n] = 0;
}

void clear_feature() {
  Work& w = work();
  w.feature.reset();
  w.commands.clear();
  w.tally = 1;
}

// Relies on cap_feat_start having seeded the bounds inside out, so that the first point sets all
// four values.
void widen(int x, int y) {
  std::int32_t* b = work().bounds;
  b[0] = std::min(b[0], x);
  b[1] = std::min(b[1], y);
  b[2] = std::max(b[2], x);
  b[3] = std::max(b[3], y);
}

// Keeps the longest segment length, rounded to the nearest integer: (0,0) to (3,4) gives 5, and
// (0,0) to (1,1) gives floor(1.41 + 0.5) = 1. It dereferences the open feature unchecked, so
// callers must test for one first.
void segment(int x1, int y1, int x2, int y2) {
  const double dx = x2 - x1, dy = y2 - y1;
  const auto length = static_cast<std::int32_t>(std::floor(std::sqrt(dx * dx + dy * dy) + 0.5));
  gri_feature_entry& f = *work().feature;
  f.longest = std::max(f.longest, length);
}

// The window size of the default canvas.
void default_window_size(int* width, int* height) {
  get_window_size(kDefaultCanvasId, width, height);
}

// Makes the default canvas the current one.
void select_default() { select_canvas(driver_to_canvas_number(kDefaultCanvasId)); }

void save_map() {
  SavedMap& s = work().saved;
  GETMAPE(s.extent[0], s.extent[1], s.extent[2], s.extent[3]);
  s.map_anchor[0] = display::valmapC(14);
  s.map_anchor[1] = display::valmapC(15);
  s.page_anchor[0] = display::valmapC(7);
  s.page_anchor[1] = display::valmapC(8);
  s.map_flag = static_cast<int>(display::valmapC(30));
  s.page_flag = static_cast<int>(display::valmapC(31));
  // A flag value of 1 replaces the real scale with -1.0, the same argument begin_capturing passes
  // to mapsclC. The limits, page extent and page size below likewise fall back to zeros when their
  // flags are 1.
  s.scale = display::valmapC(35) == 1 ? -1.0 : display::valmapC(13);
  const bool no_limits = display::valmapC(36) == 1;
  for (int i = 0; i < 4; ++i) s.limits[i] = no_limits ? 0 : display::valmapC(17 + i);
  s.shift_type = static_cast<int>(display::valmapC(32));
  s.shift[0] = display::valmapC(33);
  s.shift[1] = display::valmapC(34);
  const bool no_extent = valpgeC(20) == 1;
  for (int i = 0; i < 4; ++i) s.page_extent[i] = no_extent ? 0 : valpgeC(9 + i);
  const bool no_size = valpgeC(21) == 1;
  s.page_size[0] = no_size ? 0 : valpgeC(2);
  s.page_size[1] = no_size ? 0 : valpgeC(3);
}

// Steps shared by cap_cov_start and cap_cov_resume: capture on, the map laid
// out on the capture surface.
void begin_capturing() {
  CaptureState& c = capture_state();
  clear_feature();
  set_capture_active(1);
  cankurC(1);
  // Must come before the calls below, which overwrite the very settings it reads. There is one
  // saved copy, so cap_cov_end has to run before the next capture begins, or the capture layout
  // itself would be saved as the user's map.
  save_map();
  const SavedMap& s = work().saved;
  mapextC(c.extent[0], c.extent[1], c.extent[2], c.extent[3]);
  pgesizC(0.0, 0.0);
  pgeextC(0.0, 0.0, 0.0, 0.0);
  maplmtC(0.0, 0.0, 0.0, 0.0);
  mapshtC(0, s.shift[0], s.shift[1]);
  mapposC(2, s.map_anchor[0], s.map_anchor[1], 2, s.page_anchor[0], s.page_anchor[1]);
  mapsclC(-1.0);
  // The default canvas takes the capture size, which is the window size times the factor.
  // cap_cov_end returns it to the plain window size.
  IGLRESIZE(c.width, c.height, kDefaultCanvasId);
  candrwC(0);
}

// The first cover entry of every list entry of that class and code whose
// names match; stops at the first when `first_only`.
template <class F>
void for_each_match(const std::string& cover, int code, const std::string& subclass, bool first_only,
                    F f) {
  for (auto& e : capture_state().covers) {
    // The one code is compared with both fields, so a list entry whose feature_class and
    // class_code differ is not found by any search made through here.
    if (e->feature_class != code || e->class_code != code) continue;
    for (auto& ce : e->entries)
      if (cover == ce->cover && subclass == ce->subclass) {
        f(*e, *ce);
        if (first_only) return;
        // Leaves only the inner loop: at most one cover per list entry is handled, and the search
        // goes on with the next list entry.
        break;
      }
  }
}

}  // namespace

// The three callbacks are installed on every call, also when switching off, so they are in place
// before active can become nonzero.
void set_capture_active(std::int32_t on) {
  CaptureSwitch& s = capture_switch();
  s.simple_command = CaptureSimpleCommand;
  s.two_point_command = CaptureTwoPointCommand;
  s.multi_point_command = CaptureMultiPointCommand;
  s.active = on;
}
std::int32_t get_capture_active() { return capture_switch().active; }
void set_capture_attrs_pending(std::int32_t on) { capture_switch().attrs_pending = on; }
void set_capture_size(std::int32_t width, std::int32_t height) {
  capture_switch().width = width;
  capture_switch().height = height;
}

CaptureState& capture_state() {
  static CaptureState s;
  return s;
}

// The box is ordered y before x: height precedes width here, just as cap_feat_end stores min y,
// min x, max y, max x.
QBox capture_area() { return QBox{0, 0, capture_state().height, capture_state().width}; }

// Also the common exit for failed allocations: the whole capture is dropped, not just the failing
// piece. With started false, cap_clist_init refuses new entries until cap_start runs again.
void cap_free_all() {
  CaptureState& c = capture_state();
  c.covers.clear();
  c.started = false;
  c.last_id = 0;
  Work& w = work();
  w.current_list = nullptr;
  w.current_cover = nullptr;
  w.at_head = false;
  clear_feature();
}

void cap_start(int& factor, double* extent) {
  CaptureState& c = capture_state();
  if (!c.covers.empty()) cap_free_all();
  std::copy(extent, extent + 4, c.extent);
  c.factor = factor;
  int w = 0, h = 0;
  select_default();
  default_window_size(&w, &h);
  c.width = factor * w;
  c.height = factor * h;
  const double dx = extent[2] - extent[0], dy = extent[3] - extent[1];
  // Picks the scale at which the whole extent fits the surface. For a 2000 by 1000 surface and an
  // extent of 300 by 100, the ratio 2 is below 3, so width decides: 2000 / 300 = 6.67. An extent
  // of 100 by 100 takes the height: 1000 / 100 = 10. A zero extent side gives scale 0 instead of a
  // division by zero.
  if (c.height != 0 && dy != 0 && static_cast<double>(c.width) / c.height < dx / dy)
    c.scale = dx != 0 ? c.width / dx : 0;
  else
    c.scale = dy != 0 ? c.height / dy : 0;
  set_capture_size(c.width, c.height);
  SetTraverseExtent(c.extent);
  SetTraverseScale(c.scale);
  c.covers.clear();
  c.last_id = 0;
  c.started = true;
}

// Ids count up from 1 within a capture. On failure status is -1 and id is left untouched.
void cap_clist_init(const char* cover, int cover_length, int& feature_class, int& class_code,
                    const char* subclass, int subclass_length, int& id, int& status) {
  CaptureState& c = capture_state();
  status = -1;
  // Entries belong to a started capture.
  if (!c.started) return;
  std::unique_ptr<gri_cover_list_entry> e(new (std::nothrow) gri_cover_list_entry);
  if (!e) {
    cap_error("malloc error in cap_clist_init");
    cap_free_all();
    return;
  }
  copy_field(e->cover, sizeof e->cover, text_of(cover, cover_length));
  copy_field(e->subclass, sizeof e->subclass, text_of(subclass, subclass_length));
  e->feature_class = feature_class;
  e->class_code = class_code;
  e->active = 1;
  e->id = ++c.last_id;
  id = e->id;
  Work& w = work();
  // Taken before the move into covers. The entry itself stays at the same heap address, so the
  // pointer remains good even when the vector grows.
  w.current_list = e.get();
  w.current_cover = nullptr;
  // There is no cover yet, and this flag is what lets cap_cov_start accept the first one.
  w.at_head = true;
  clear_feature();
  c.covers.push_back(std::move(e));
  status = 0;
}

// Removes the newest list entry with all its covers and gives its id back: after dropping id 3,
// the next cap_clist_init hands out 3 again. No position is left, so cap_cov_start fails until one
// is set, for instance by cap_resume_last.
void cap_clist_drop() {
  CaptureState& c = capture_state();
  if (c.covers.empty()) return;
  Work& w = work();
  // Compared while the entry still exists; after pop_back the pointer would dangle.
  if (w.current_list == c.covers.back().get()) w.current_list = nullptr;
  w.current_cover = nullptr;
  w.at_head = false;
  clear_feature();
  c.covers.pop_back();
  --c.last_id;
}

void cap_cov_start(const char* cover, int cover_length, const char* subclass, int subclass_length,
                   int& status) {
  Work& w = work();
  status = -1;
  if (!w.current_list || (!w.current_cover && !w.at_head)) return;
  std::unique_ptr<gri_cover_entry> e(new (std::nothrow) gri_cover_entry);
  if (!e) {
    cap_error("malloc error in cap_cov_start");
    cap_free_all();
    return;
  }
  copy_field(e->cover, sizeof e->cover, text_of(cover, cover_length));
  copy_field(e->subclass, sizeof e->subclass, text_of(subclass, subclass_length));
  const QBox area = capture_area();
  // The display list is made before the entry is linked in, so a failure here never leaves a cover
  // without a list among the entries.
  e->list = CreateDisplayList(&area, kCaptureDisplayWindows);
  if (!e->list) {
    cap_error("Error in CreateDisplayList");
    cap_free_all();
    return;
  }
  w.current_cover = e.get();
  w.at_head = false;
  w.current_list->entries.push_back(std::move(e));
  begin_capturing();
  status = 0;
}

// Reopens an existing cover so that further features go into its display list. Status is 0 when a
// cover was found and 1 when not, in which case neither the position nor the map is changed.
void cap_cov_resume(const char* cover, int cover_length, int& code, const char* subclass,
                    int subclass_length, int& status) {
  status = 1;
  for_each_match(text_of(cover, cover_length), code, text_of(subclass, subclass_length), true,
                 [&](gri_cover_list_entry&, gri_cover_entry& ce) {
                   work().current_cover = &ce;
                   work().at_head = false;
                   begin_capturing();
                   status = 0;
                 });
}

// Same search and same status values as cap_cov_resume, but nothing is changed.
void cap_cov_exists(const char* cover, int cover_length, int& code, const char* subclass,
                    int subclass_length, int& status) {
  status = 1;
  for_each_match(text_of(cover, cover_length), code, text_of(subclass, subclass_length), true,
                 [&](gri_cover_list_entry&, gri_cover_entry&) { status = 0; });
}

// Undoes begin_capturing: capture off, canvas back to window size, saved map and page settings
// restored, drawing on again. Without a current cover it does nothing.
void cap_cov_end() {
  Work& w = work();
  if (capture_state().covers.empty() || !w.current_cover) return;
  set_capture_active(0);
  cankurC(1);
  int width = 0, height = 0;
  default_window_size(&width, &height);
  IGLRESIZE(width, height, kDefaultCanvasId);
  const SavedMap& s = w.saved;
  pgeextC(s.page_extent[0], s.page_extent[1], s.page_extent[2], s.page_extent[3]);
  pgesizC(s.page_size[0], s.page_size[1]);
  mapextC(s.extent[0], s.extent[1], s.extent[2], s.extent[3]);
  mapposC(s.map_flag, s.map_anchor[0], s.map_anchor[1], s.page_flag, s.page_anchor[0], s.page_anchor[1]);
  mapsclC(s.scale);
  maplmtC(s.limits[0], s.limits[1], s.limits[2], s.limits[3]);
  mapshtC(s.shift_type, s.shift[0], s.shift[1]);
  int status = 0;
  pgechkC(&status);
  status = mapsetC();
  mapcpyC();
  pgecpyC();
  clear_feature();
  candrwC(1);
}

// Opens a feature for the command callbacks to fill, discarding one that was never ended.
void cap_feat_start(int& recno, int& size_mode, int& status) {
  clear_feature();
  Work& w = work();
  w.feature.reset(new (std::nothrow) gri_feature_entry);
  if (!w.feature) {
    cap_error("malloc error in cap_feat_start");
    cap_free_all();
    status = -1;
    return;
  }
  w.feature->recno = recno;
  w.feature->longest = 0;
  w.feature->size_mode = size_mode;
  // Minimum and maximum start reversed so that any point within this range replaces both: after a
  // first point (5, 8) the bounds are 5, 8, 5, 8.
  w.bounds[0] = w.bounds[1] = 9999999;
  w.bounds[2] = w.bounds[3] = -9999999;
  set_capture_attrs_pending(1);
  status = 0;
}

// Appends an empty command for the caller to fill. Returns 0 when no feature is open, or when
// memory fails, and then the whole capture has already been freed.
int CaptureAddCommand() {
  Work& w = work();
  if (!w.feature) return 0;
  try {
    w.commands.emplace_back();
  } catch (const std::bad_alloc&) {
    cap_error("malloc failed in CaptureAddCommand");
    cap_free_all();
    return 0;
  }
  return 1;
}

namespace {
// Appends a command of these words; 0 (after the message) when memory fails.
int add_words(std::vector<std::int32_t> words, const char* failure) {
  // This call also checks for an open feature, the only such check CaptureSimpleCommand gets.
  if (!CaptureAddCommand()) return 0;
  try {
    work().commands.back() = std::move(words);
  } catch (const std::bad_alloc&) {
    cap_error(failure);
    cap_free_all();
    return 0;
  }
  // Adds the words actually stored; a two-point command adds 5, taking a fresh tally from 1 to 6.
  work().tally += static_cast<std::int32_t>(work().commands.back().size());
  return 1;
}
}  // namespace

int CaptureSimpleCommand(int opcode, int value) {
  return add_words({opcode, value}, "malloc failed in CaptureSimpleCommand");
}

int CaptureTwoPointCommand(int opcode, int x1, int y1, int x2, int y2) {
  // Checked here and not left to add_words, because segment needs the feature before that.
  if (!work().feature) return 0;
  segment(x1, y1, x2, y2);
  widen(x1, y1);
  widen(x2, y2);
  return add_words({opcode, x1, y1, x2, y2}, "malloc failed in CaptureTwoPointCommand");
}

int CaptureMultiPointCommand(int opcode, int n, const std::int32_t* points) {
  if (!work().feature) return 0;
  const int count = std::max(0, n);
  // Stored as opcode, point count, then x, y pairs, so three points make 8 words. A negative n is
  // stored as a count of 0.
  std::vector<std::int32_t> words{opcode, count};
  for (int i = 0; i < count; ++i) {
    const int x = points[2 * i], y = points[2 * i + 1];
    widen(x, y);
    // Starts at the second point, so n points give n - 1 segments; a closing segment from last to
    // first is not measured.
    if (i > 0) segment(points[2 * i - 2], points[2 * i - 1], x, y);
    words.push_back(x);
    words.push_back(y);
  }
  return add_words(std::move(words), "malloc failed in CaptureMultiPointCommand");
}

void cap_feat_end(int& status) {
  Work& w = work();
  status = -1;
  if (capture_state().covers.empty() || !w.current_cover || !w.feature) return;
  // A feature without commands is a success too: it is dropped and nothing goes into the display
  // list.
  status = 0;
  if (w.commands.empty()) {
    clear_feature();
    return;
  }
  gri_feature_entry& f = *w.feature;
  // With a positive size_mode the length is scaled up by the capture factor: 12 at factor 3
  // becomes 36.
  if (f.size_mode > 0) f.longest *= capture_state().factor;
  f.box = QBox{w.bounds[1], w.bounds[0], w.bounds[3], w.bounds[2]};
  try {
    f.commands.reserve(static_cast<std::size_t>(w.tally) + 1);
    // Size in bytes of this word plus all commands, at 4 bytes a word; the closing 0 is not
    // counted. A single two-point command has tally 6, so this word is 24 and the vector ends up
    // with 7 words, which is why the reserve adds 1.
    f.commands.push_back(4 * w.tally);
    for (const auto& c : w.commands) f.commands.insert(f.commands.end(), c.begin(), c.end());
    f.commands.push_back(0);
  } catch (const std::bad_alloc&) {
    cap_error("malloc failed in cap_feat_end");
    cap_free_all();
    status = -1;
    return;
  }
  w.commands.clear();
  if (!InsertFeature(w.current_cover->list.get(), w.feature)) {
    cap_error("InsertFeature failed in cap_feat_end");
    cap_free_all();
    status = -1;
    return;
  }
  w.feature.reset();
  w.tally = 1;
}

// Moves the position to the last cover of the last list entry, or to the head of that entry if it
// has no covers, so that cap_cov_start can append there. It does not switch capture on.
void cap_resume_last() {
  Work& w = work();
  CaptureState& c = capture_state();
  w.current_list = c.covers.empty() ? nullptr : c.covers.back().get();
  w.current_cover = w.current_list && !w.current_list->entries.empty()
                        ? w.current_list->entries.back().get()
                        : nullptr;
  w.at_head = w.current_list && !w.current_cover;
  clear_feature();
}

// Classes not listed give an empty string, never a null pointer.
const char* feature_class_name(int feature_class) {
  switch (feature_class) {
    case 1: return "POINT";
    case 2: return "ARC";
    case 3: return "POLY";
    case 4: return "NODE";
    case 6: return "ANNO";
    case 11: return "REGION";
    default: return "";
  }
}

void cap_view_reset() {
  int width = 0, height = 0;
  default_window_size(&width, &height);
  select_default();
  IGLRESIZE(width, height, kDefaultCanvasId);
  ResetDisplayWindows();
}

void cap_feat_delete(const char* cover, int cover_length, int& code, const char* subclass,
                     int subclass_length, int& recno) {
  for_each_match(text_of(cover, cover_length), code, text_of(subclass, subclass_length), false,
                 [&](gri_cover_list_entry& e, gri_cover_entry& ce) {
                   // No tree means nothing to draw or delete in this list; the search still
                   // continues with the other list entries.
                   std::unique_ptr<featureTree> tree = CreateSingleFeatureTree(ce.list.get(), recno);
                   if (!tree) return;
                   // Drawn once more on the canvases, then deleted.
                   DrawFeatureTree(tree.get(), e.feature_class, 0);
                   // The tree built from the list is released before the feature is deleted from
                   // that list.
                   tree.reset();
                   DeleteFeature(ce.list.get(), recno);
                 });
}

void cap_feat_renumber(const char* cover, int cover_length, int& code, const char* subclass,
                       int subclass_length, int& count, int& channel) {
  for_each_match(text_of(cover, cover_length), code, text_of(subclass, subclass_length), false,
                 [&](gri_cover_list_entry&, gri_cover_entry& ce) {
                   // Record numbers start at 1. With new numbers 1, 0, 2, 3 for records 1 to 4,
                   // record 1 is unchanged, 2 is skipped because of the 0, then 3 becomes 2 and 4
                   // becomes 3. Going upward, 3 is vacated before 4 moves into it.
                   for (int i = 1; i <= count; ++i) {
                     int to = 0;
                     AKAGET(channel, i, to);
                     if (to != 0 && to != i) ChangeRecno(ce.list.get(), i, to);
                   }
                 });
}

// The caller's array must have room for four doubles.
void cap_get_extent(double* extent) {
  std::copy(capture_state().extent, capture_state().extent + 4, extent);
}

}  // namespace display
