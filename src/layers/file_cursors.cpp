// The scan state of the file drivers' cursors.
#include "layers/file_cursors.h"

#include "vkbase/bitsets.h"

void release_scan_bitmap(scan_cursor& c) {
  if (c.bitmap) BITCLS(c.bitmap);
  c.bitmap = 0;
}
