// The cursors of the file drivers (coverages and shape files): the scan
// state they share, their table of handles, and the scan entries whose
// shape is the same in each driver.
#pragma once
#include <ctime>
#include <memory>
#include <vector>

#include "layers/dispatch.h"
#include "layers/layer_table.h"

// The scan state of a file driver's cursor.
struct scan_cursor {
  layer_record* layer = nullptr;
  int current = 0;  // the record the cursor stands on, from 1
  int scan_all = 1;
  int bitmap = 0;  // the selected records when not scan_all
  int positioned = 0;
  int point_mode = 0;
  int update = 0;
  double point[3] = {};  // x, y, distance
  std::tm date = {};     // the last date value handed out
};

// Drops the cursor's selection bitmap.
void release_scan_bitmap(scan_cursor& c);

// The extent of the features a scan of the layer through the driver's
// cursor gives: the union of their boxes, without the empty shapes when
// skip_empty. 0, 1 when no feature counted, or the scan's code (the
// extent then cleared).
int scanned_extent(layer_driver& driver, layer_record& layer, layer_extent& out, bool skip_empty);

// The open cursors of a driver by handle; a freed handle is reused.
template <class Cursor>
class cursor_table {
 public:
  Cursor* at(int handle) const {
    if (handle < 0 || handle >= static_cast<int>(cursors_.size())) return nullptr;
    return cursors_[static_cast<size_t>(handle)].get();
  }
  // Takes the cursor into the first free handle (the table grows by 5 when
  // full): 0, or -12 when memory fails (the cursor then stays with c).
  int add(std::unique_ptr<Cursor>& c, int& handle) {
    const int slot = adopt_in_free_slot(cursors_, c);
    if (slot < 0) return -12;
    handle = slot;
    return 0;
  }
  void drop(int handle) { cursors_[static_cast<size_t>(handle)].reset(); }
  // Empties the table, leaving five free handles.
  void start() {
    cursors_.clear();
    cursors_.resize(5);
  }
  // Closes every open cursor through close(handle) and frees the table.
  template <class Close>
  void end(Close close) {
    for (size_t i = 0; i < cursors_.size(); ++i)
      if (cursors_[i]) close(static_cast<int>(i));
    cursors_.clear();
    cursors_.shrink_to_fit();
  }

 private:
  std::vector<std::unique_ptr<Cursor>> cursors_;
};

// The scan entries over a driver's check(handle, cursor*&) (0 or the
// code), start(handle, update, feature) and position(cursor, from,
// feature), with count(cursor) records.

// The first feature within distance of (x, y).
template <class Cursor, class Check, class Start>
int scan_first_near(int handle, double x, double y, double distance, int& feature, Check check,
                    Start start) {
  Cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  c->point[0] = x;
  c->point[1] = y;
  c->point[2] = distance;
  c->point_mode = 1;
  return start(handle, false, feature);
}

// The feature after the current one: 1 past the last, -14 when the cursor
// stands on none.
template <class Cursor, class Check, class Count, class Position>
int scan_next(int handle, int& feature, Check check, Count count, Position position) {
  Cursor* c = nullptr;
  if (int rc = check(handle, c)) return rc;
  if (!c->positioned) return -14;
  c->positioned = 0;
  if (c->current < 1 || c->current > count(*c)) return 1;
  return position(*c, c->current + 1, feature);
}
