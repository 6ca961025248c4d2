// Export of a layer's selected features to a shape file, through the
// cursor operations only, so every source type exports the same way.
#include "layers/layer_export.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <memory>

#include "layers/dispatch.h"
#include "layers/layer_shape.h"
#include "layers/layer_table.h"
#include "vkbase/messages.h"
#include "vkbase/names.h"
#include "vkshape/shapeio.h"

namespace {

constexpr int kMaxText = 254;

// The attribute column definition of a layer column; 0, or 21 for a column
// that cannot be exported (reported).
int column_definition(const column_description& c, ShapeColumnDef& d) {
  d = ShapeColumnDef{};
  std::memcpy(d.name, c.name, strnlen(c.name, 10));
  chrlowC(d.name);
  switch (c.type) {
    case COL_SMALLINT: d.type = 'N'; d.width = 6; break;
    case COL_INTEGER: d.type = 'N'; d.width = 11; break;
    case COL_REAL:
    case COL_DOUBLE:
      d.type = 'N';
      if (c.decimals > 0 && c.decimals < c.width && c.width <= 255) {
        // A number column with decimals of its own keeps its width and them.
        d.width = static_cast<uint8_t>(c.width);
        d.decimals = static_cast<uint8_t>(c.decimals);
      } else if (c.type == COL_REAL) {
        d.width = 14;
        d.decimals = 6;
      } else {
        d.width = 19;
        d.decimals = 9;
      }
      break;
    case COL_DATE: d.type = 'D'; d.width = 8; break;
    case COL_STRING: {
      int width = std::max(1, c.width);
      if (width > kMaxText) {
        meschrC(c.name, 0);
        mesintC(width);
        warnC("Truncating column %1% to a width of 254 from %2%.", 0);
        width = kMaxText;
      }
      d.type = 'C';
      d.width = static_cast<uint8_t>(width);
      break;
    }
    default:
      meschrC(c.name, 0);
      nonftlC("Column %1% is a BLOB, can not be converted.", 0);
      return 21;
  }
  return 0;
}

// The attribute value of one column of the current feature; false when the
// value cannot be read (the column stays empty).
bool column_value(int cursor, const column_description& c, const ShapeColumnDef& d, ShapeValue& v) {
  layer_value lv;
  if (lyr_value(cursor, c.name, lv) != 0) return false;
  v = ShapeValue{};
  v.type = d.type;
  switch (lv.type) {
    case COL_SMALLINT: case COL_INTEGER: case COL_REAL: case COL_DOUBLE:
      v.number = lv.number;
      return true;
    case COL_STRING: {
      // Cut at the column width; never read past the value's own end.
      const size_t n = lv.text ? strnlen(lv.text, std::min<size_t>(d.width, sizeof v.text - 1)) : 0;
      if (n) std::memcpy(v.text, lv.text, n);
      v.text[n] = '\0';
      return true;
    }
    case COL_DATE:
      if (lv.date && lv.date->tm_year >= 1) {
        v.date.year = static_cast<int16_t>(lv.date->tm_year + 1900);
        v.date.month = static_cast<uint8_t>(lv.date->tm_mon + 1);
        v.date.day = static_cast<uint8_t>(lv.date->tm_mday);
      } else {
        v.date = {0, 0, 0};
      }
      return true;
    default:
      return false;
  }
}

// The parts of a layer shape as (first, end) point ranges: one part, or
// for a donut the outer ring and each further ring, without the returns to
// the first point that join them.
std::vector<std::pair<int, int>> rings(const layer_shape& s) {
  if (s.type != SHAPE_DONUT || s.ring_start <= 0 || s.ring_start >= s.count) return {{0, s.count}};
  std::vector<std::pair<int, int>> out{{0, s.ring_start}};
  const double x0 = s.points[0], y0 = s.points[1];
  int from = s.ring_start;
  for (int i = s.ring_start; i < s.count; ++i) {
    if (s.points[2 * static_cast<size_t>(i)] == x0 && s.points[2 * static_cast<size_t>(i) + 1] == y0) {
      if (i > from) out.emplace_back(from, i);
      from = i + 1;
    }
  }
  if (from < s.count) out.emplace_back(from, s.count);
  return out;
}

struct exporter {
  ShapeFile* file = nullptr;
  Shape* buffer = nullptr;
  int file_type = 0;

  // Fill the buffer with the given parts of the shape; false when it cannot grow.
  bool fill(const layer_shape& s, const std::vector<std::pair<int, int>>& parts) {
    int points = 0;
    for (const auto& [a, b] : parts) points += b - a;
    const int nparts = static_cast<int>(parts.size());
    if (points > buffer->maxPoints || nparts > buffer->maxParts) {
      Shape* grown = Shape_Resize(buffer, std::max(points, buffer->maxPoints), std::max(nparts, buffer->maxParts));
      if (!grown) return false;
      buffer = grown;
    }
    int at = 0;
    for (int p = 0; p < nparts; ++p) {
      buffer->parts[static_cast<size_t>(p)] = at;
      const auto [a, b] = parts[static_cast<size_t>(p)];
      std::copy(s.points.begin() + 2 * a, s.points.begin() + 2 * b, buffer->points.begin() + 2 * at);
      at += b - a;
    }
    buffer->nPoints = points;
    buffer->nParts = nparts;
    return true;
  }

  // Verify and append the buffer; 0, or the code that ends the export.
  int write() {
    if (int code = Shape_Verify(file, buffer, 0, 1)) {
      meschrC(ShapeIO_Message(code), 0);
      mesintC(code);
      warnC("Feature failed verification: %1% (%2%).", 0);
      return 0;
    }
    int record = 0;
    return ShapeFile_WriteSequential(file, record, buffer);
  }

  // Write the records of one feature; 0 or the code that ends the export.
  int feature(const layer_shape& s) {
    if (file_type == SHAPE_TYPE_POINT) {
      if (s.type != SHAPE_POINT) return 0;
      for (int i = 0; i < s.count; ++i) {
        if (!fill(s, {{i, i + 1}})) return 5;
        buffer->nParts = 0;
        if (int rc = write()) return rc;
      }
      return 0;
    }
    const bool lines = file_type == SHAPE_TYPE_ARC;
    if (s.type == SHAPE_POLYGON || (lines && s.type == SHAPE_LINE)) {
      if (!fill(s, {{0, s.count}})) return 5;
    } else if (s.type == SHAPE_DONUT) {
      if (!fill(s, rings(s))) return 5;
    } else {
      return 0;
    }
    return write();
  }
};

struct cursor_guard {
  int cursor = -1;
  ~cursor_guard() {
    if (cursor >= 0) lyr_close(cursor);
  }
};

}  // namespace

int lyr_export(const char* layer, const char* name, const std::vector<std::string>& requested) {
  const layer_record* l = lyr_lookup(layer);
  if (!l) {
    meschrC(layer, 0);
    nonftlC("Cannot access %1%.", 0);
    return -1;
  }
  std::vector<std::string> names = requested;
  if (names.empty()) {
    std::vector<column_description> all;
    if (int rc = lyr_columns(layer, all)) {
      meschrC(layer, 0);
      nonftlC("Cannot get columns for %1%.", 0);
      return rc;
    }
    for (const auto& c : all) names.emplace_back(c.name);
  }
  cursor_guard cursor;
  if (int rc = lyr_open(layer, names, cursor.cursor)) {
    meschrC(layer, 0);
    nonftlC("Cannot scan %1%.", 0);
    return rc;
  }
  exporter out;
  switch (l->feature_type) {
    case 1: out.file_type = SHAPE_TYPE_POINT; break;
    case 2: out.file_type = SHAPE_TYPE_ARC; break;
    case 3: out.file_type = SHAPE_TYPE_POLYGON; break;
    default:
      meschrC(layer, 0);
      nonftlC("%1% does not have a valid feature type.", 0);
      return -1;
  }
  out.file = ShapeFile_Create(name, out.file_type);
  if (!out.file) {
    const int code = ShapeFile_ErrorCode(0);
    meschrC(name, 0);
    meschrC(ShapeIO_Message(code), 0);
    nonftlC("Unable to create shape file %1%: %2%", 0);
    return code;
  }
  ShapeFile_Delete(name, 2);

  // From here on every failure closes and deletes the new file.
  std::vector<column_description> columns;
  std::vector<ShapeColumnDef> defs;
  const auto run = [&]() -> int {
    if (int rc = lyr_cursor_columns(cursor.cursor, columns)) {
      nonftlC("Error getting list of attributes.", 0);
      return rc;
    }
    defs.resize(columns.size());
    for (size_t i = 0; i < columns.size(); ++i) {
      if (int rc = column_definition(columns[i], defs[i])) return rc;
      for (size_t j = i + 1; j < columns.size(); ++j) {
        if (strncasecmp(columns[i].name, columns[j].name, 10) == 0) {
          meschrC(columns[i].name, 0);
          meschrC(columns[j].name, 0);
          nonftlC("Column %1% and %2% will have identical names when truncated.", 0);
          return 21;
        }
      }
    }
    if (!defs.empty()) {
      if (int code = ShapeAttribute_Create(out.file, static_cast<int>(defs.size()), defs.data(), 0)) {
        meschrC(ShapeIO_Message(code), 0);
        nonftlC("Unable to create attribute table: %1%", 0);
        return code;
      }
    }
    out.buffer = Shape_Allocate(out.file, 1, 1);
    if (!out.buffer) {
      nonftlC("Unable to allocate shape memory.", 0);
      return 5;
    }
    int feature = 0;
    int rc = lyr_first(cursor.cursor, feature);
    if (rc == 1) nonftlC("No features found.", 0);
    if (rc != 0) return rc;
    while (rc == 0) {
      ShapeAttribute_MakeNil(out.buffer);
      for (size_t i = 0; i < columns.size(); ++i) {
        ShapeValue v;
        if (column_value(cursor.cursor, columns[i], defs[i], v))
          ShapeAttribute_SetColumn(out.buffer, static_cast<int>(i) + 1, v);
      }
      shape_ptr s;
      if (int code = lyr_shape(cursor.cursor, s)) return code;
      if (s)
        if (int code = out.feature(*s)) return code;
      rc = lyr_next(cursor.cursor, feature);
    }
    return rc == 1 ? 0 : rc;  // 1: the end of the selection
  };
  int rc = run();
  lyr_close(cursor.cursor);
  cursor.cursor = -1;
  if (out.buffer) Shape_Free(out.buffer);
  ShapeFile_Close(out.file);
  if (rc != 0) ShapeFile_Delete(name, 1);
  return rc;
}
