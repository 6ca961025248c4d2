// Intellifont characters built part by part: the set-up and placement of
// each part of a simple or compound character, their counts, the
// character's metrics, and its outline or bitmap output.
#pragma once
#include <cstdint>

#include "fonts/outline/char_build.h"
#include "fonts/outline/ifont.h"
#include "fonts/outline/scan.h"

// Placement of the character being built: the origin shift that brings the
// current part's fitted box to whole pixels at 0, the part set up last
// (-1 none), and whether part 0 was mirrored in place.
struct CharPlacement {
  int32_t origin_shift_x = 0, origin_shift_y = 0;
  int part_cache = -1;
  bool mirrored_in_place = false;
};
CharPlacement& char_placement();

// Loads, decodes and fits one part; 0 or the status of the load or the fit.
uint16_t ifont_setup_part(int index, CharPart& part);
// The part's displacement from part 0 in whole device pixels (packed x, y),
// for a part just set up; `reference` is part 0's origin shift (packed).
uint32_t ifont_part_offset(uint32_t reference, const CharPart& part);
// Adds the contours and segments of the character decoded last.
void ifont_count(GlyphMetrics& metrics);

// The handler's build and outline operations.
uint16_t ifont_build_char(FontRecord& record, GlyphMetrics& metrics);
uint16_t ifont_emit_outline(FontRecord& record, int32_t x, int32_t y);
// Sends one part through the path callbacks: lines for output kind 1,
// fitted cubics for kind 3 (950 for any other kind).
uint16_t ifont_emit_part(int index, CharPart& part);
// The contours of the character decoded last as moves and lines, curves
// flattened; coordinates (point + offset) x 8.
uint16_t ifont_walk_contours(int32_t dx, int32_t dy);

// The character's bitmap extent in pixels after the build.
void ifont_bitmap_extent(int32_t& columns, int32_t& rows);
// Origin, advance and units of the character into its metrics record;
// `width` is the built advance in 8782 units.
void ifont_char_metrics(CharMetrics& record, int32_t width);
// Scan-converts every part into the character bitmap at its place.
uint16_t ifont_scan_parts(const ScanBitmap& bitmap);
