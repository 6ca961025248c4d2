// The scan state of the file drivers' cursors.
#include "layers/file_cursors.h"

#include <algorithm>

#include "vkbase/bitsets.h"
#include "vkfeat/line_portions.h"

void release_scan_bitmap(scan_cursor& c) {
  if (c.bitmap) BITCLS(c.bitmap);
  c.bitmap = 0;
}

// Runs one whole cursor scan, from open to close. Code 1 is the normal end of the features; with
// another nonzero code the partly built union is dropped, so a caller never takes it for the full
// extent.
int scanned_extent(layer_driver& driver, layer_record& layer, layer_extent& out, bool skip_empty) {
  int handle = 0;
  if (int rc = driver.open(layer, {}, handle)) return rc;
  int feature = 0, rc = driver.first(handle, feature);
  bool any = false;
  while (rc == 0) {
    shape_ptr s;
    if ((rc = driver.shape(handle, s)) != 0) break;
    if (!skip_empty || (s->count > 0 && !boxempC(s->box))) {
      // The first counted box seeds the union, so whatever the caller left in out.v has no part in
      // it.
      if (!any) std::copy(s->box, s->box + 4, out.v);
      else boxmaxC(out.v, s->box);
      any = true;
    }
    rc = driver.next(handle, feature);
  }
  driver.close(handle);
  if (rc != 1) {
    out = layer_extent{};
    return rc;
  }
  return any ? 0 : 1;
}
