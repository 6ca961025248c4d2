// Layer save file. Records are encoded field by field at fixed offsets
// rather than by dumping memory: the in-memory record holds owned shapes,
// and the file's shape words say only whether a block follows (1).
#include "layers/save_file.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "vkbase/byteorder.h"
#include "vkbase/feature_classes.h"

namespace {

using bytes = std::vector<unsigned char>;

// Offsets of the layer record.
enum : size_t {
  R_NAME = 0, R_SOURCE_TYPE = 128, R_SOURCE = 132, R_PATH = 388, R_SERVER = 644, R_CLASS = 772,
  R_SUBCLASS = 900, R_FEATURE_TYPE = 1028, R_QUERY = 1032, R_SEARCH_METHOD = 2056, R_SEARCH_LAYER = 2060,
  R_SEARCH_FEATURE = 2124, R_SEARCH_DISTANCE = 2128, R_SEARCH_SHAPE = 2136, R_FILTER_METHOD = 2140,
  R_FILTER_LAYER = 2144, R_FILTER_FEATURE = 2208, R_FILTER_SENSE = 2212, R_FILTER_DISTANCE = 2216,
  R_FILTER_SHAPE = 2224, R_EXTENT_KNOWN = 2228, R_EXTENT = 2232, R_RESERVED = 2264, R_END = 2296
};
static_assert(R_END == LAYER_RECORD_BYTES);
static_assert(R_QUERY + sizeof(layer_record::query) == R_SEARCH_METHOD);
static_assert(R_FILTER_LAYER + sizeof(layer_record::filter_layer) == R_FILTER_FEATURE);
static_assert(R_RESERVED + 32 == R_END);

// Offsets of the shape header.
enum : size_t {
  S_TYPE = 0, S_COUNT = 4, S_BOX = 8, S_Z = 40, S_M = 56, S_RING = 72, S_LABEL = 80, S_POINTS = 96, S_ZW = 100,
  S_MW = 104, S_END = 112
};
static_assert(S_END == SHAPE_HEADER_BYTES);

void put_i4(bytes& b, size_t at, int32_t v) {
  SWI4NB(&v, 1);
  std::memcpy(&b[at], &v, 4);
}
void put_d8(bytes& b, size_t at, const double* v, int n) {
  for (int i = 0; i < n; ++i) {
    double d = v[i];
    SWD8NB(&d, 1);
    std::memcpy(&b[at + 8 * static_cast<size_t>(i)], &d, 8);
  }
}
int32_t get_i4(const bytes& b, size_t at) {
  int32_t v;
  std::memcpy(&v, &b[at], 4);
  SWI4BN(&v, 1);
  return v;
}
void get_d8(const bytes& b, size_t at, double* v, int n) {
  for (int i = 0; i < n; ++i) {
    std::memcpy(&v[i], &b[at + 8 * static_cast<size_t>(i)], 8);
    SWD8BN(&v[i], 1);
  }
}
template <size_t N>
void put_text(bytes& b, size_t at, const char (&field)[N]) {
  std::memcpy(&b[at], field, N);
}
// A text field must hold its terminator.
template <size_t N>
bool get_text(const bytes& b, size_t at, char (&field)[N]) {
  std::memcpy(field, &b[at], N);
  return std::memchr(field, '\0', N) != nullptr;
}

bytes encode(const layer_record& r) {
  bytes b(R_END, 0);
  put_text(b, R_NAME, r.name);
  put_i4(b, R_SOURCE_TYPE, r.source_type);
  put_text(b, R_SOURCE, r.source);
  put_text(b, R_PATH, r.path);
  put_text(b, R_SERVER, r.server);
  put_text(b, R_CLASS, r.class_text);
  put_text(b, R_SUBCLASS, r.subclass);
  put_i4(b, R_FEATURE_TYPE, r.feature_type);
  put_text(b, R_QUERY, r.query);
  put_i4(b, R_SEARCH_METHOD, r.search_method);
  put_text(b, R_SEARCH_LAYER, r.search_layer);
  put_i4(b, R_SEARCH_FEATURE, r.search_feature);
  put_d8(b, R_SEARCH_DISTANCE, &r.search_distance, 1);
  put_i4(b, R_SEARCH_SHAPE, r.search_shape ? 1 : 0);
  put_i4(b, R_FILTER_METHOD, r.filter_method);
  put_text(b, R_FILTER_LAYER, r.filter_layer);
  put_i4(b, R_FILTER_FEATURE, r.filter_feature);
  put_i4(b, R_FILTER_SENSE, r.filter_sense);
  put_d8(b, R_FILTER_DISTANCE, &r.filter_distance, 1);
  put_i4(b, R_FILTER_SHAPE, r.filter_shape ? 1 : 0);
  std::memcpy(&b[R_EXTENT_KNOWN], &r.extent_known, 4);  // stored as in memory
  std::memcpy(&b[R_EXTENT], r.extent, 32);
  return b;
}

// The record without its shapes; false for a text without its terminator.
// The shape words are returned.
bool decode(const bytes& b, layer_record& r, int& search_word, int& filter_word) {
  bool ok = get_text(b, R_NAME, r.name) && get_text(b, R_SOURCE, r.source) && get_text(b, R_PATH, r.path) &&
            get_text(b, R_SERVER, r.server) && get_text(b, R_CLASS, r.class_text) &&
            get_text(b, R_SUBCLASS, r.subclass) && get_text(b, R_QUERY, r.query) &&
            get_text(b, R_SEARCH_LAYER, r.search_layer) && get_text(b, R_FILTER_LAYER, r.filter_layer);
  r.source_type = get_i4(b, R_SOURCE_TYPE);
  r.feature_type = get_i4(b, R_FEATURE_TYPE);
  r.search_method = get_i4(b, R_SEARCH_METHOD);
  r.search_feature = get_i4(b, R_SEARCH_FEATURE);
  get_d8(b, R_SEARCH_DISTANCE, &r.search_distance, 1);
  search_word = get_i4(b, R_SEARCH_SHAPE);
  r.filter_method = get_i4(b, R_FILTER_METHOD);
  r.filter_feature = get_i4(b, R_FILTER_FEATURE);
  r.filter_sense = get_i4(b, R_FILTER_SENSE);
  get_d8(b, R_FILTER_DISTANCE, &r.filter_distance, 1);
  filter_word = get_i4(b, R_FILTER_SHAPE);
  std::memcpy(&r.extent_known, &b[R_EXTENT_KNOWN], 4);
  std::memcpy(r.extent, &b[R_EXTENT], 32);
  return ok;
}

bool write_all(std::FILE* f, const bytes& b) { return std::fwrite(b.data(), 1, b.size(), f) == b.size(); }

bool read_all(std::FILE* f, bytes& b) { return std::fread(b.data(), 1, b.size(), f) == b.size(); }

// Bytes from the current position to the end of the file.
long remaining(std::FILE* f) {
  long at = std::ftell(f);
  if (at < 0 || std::fseek(f, 0, SEEK_END) != 0) return -1;
  long end = std::ftell(f);
  std::fseek(f, at, SEEK_SET);
  return end - at;
}

bool read_doubles(std::FILE* f, std::vector<double>& v, size_t n) {
  bytes b(n * 8);
  if (!read_all(f, b)) return false;
  v.resize(n);
  get_d8(b, 0, v.data(), static_cast<int>(n));
  return true;
}

struct closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_ptr = std::unique_ptr<std::FILE, closer>;

// One entry: the record and its shape blocks. 1 read, 0 end of file, -2 a
// damaged or cut entry.
int read_entry(std::FILE* f, layer_record& r) {
  bytes b(R_END);
  if (!read_all(f, b)) return 0;
  int sw = 0, fw = 0;
  if (!decode(b, r, sw, fw)) return -2;
  if (sw) {
    r.search_shape = std::make_unique<layer_shape>();
    if (shape_read(*r.search_shape, f) != 0) return -2;
  }
  if (fw) {
    r.filter_shape = std::make_unique<layer_shape>();
    if (shape_read(*r.filter_shape, f) != 0) return -2;
  }
  return 1;
}

}  // namespace

int shape_write(const layer_shape& s, std::FILE* f) {
  bytes h(S_END, 0);
  put_i4(h, S_TYPE, s.type);
  put_i4(h, S_COUNT, s.count);
  put_d8(h, S_BOX, s.box, 4);
  put_d8(h, S_Z, s.z_range, 2);
  put_d8(h, S_M, s.m_range, 2);
  put_i4(h, S_RING, s.ring_start);
  std::memcpy(&h[S_LABEL], s.label, 16);
  bool points = s.count > 0 && s.points.size() >= 2 * static_cast<size_t>(s.count);
  bool z = s.count > 0 && s.z.size() >= static_cast<size_t>(s.count);
  bool m = s.count > 0 && s.m.size() >= static_cast<size_t>(s.count);
  put_i4(h, S_POINTS, points);
  put_i4(h, S_ZW, z);
  put_i4(h, S_MW, m);
  if (!write_all(f, h)) return -3;
  auto array = [&](const std::vector<double>& v, size_t n) {
    bytes a(n * 8);
    put_d8(a, 0, v.data(), static_cast<int>(n));
    return write_all(f, a);
  };
  size_t n = static_cast<size_t>(std::max(s.count, 0));
  if (points && !array(s.points, 2 * n)) return -3;
  if (z && !array(s.z, n)) return -3;
  if (m && !array(s.m, n)) return -3;
  return 0;
}

int shape_read(layer_shape& s, std::FILE* f) {
  bytes h(S_END);
  if (!read_all(f, h)) return -2;
  s.type = get_i4(h, S_TYPE);
  s.count = get_i4(h, S_COUNT);
  get_d8(h, S_BOX, s.box, 4);
  get_d8(h, S_Z, s.z_range, 2);
  get_d8(h, S_M, s.m_range, 2);
  s.ring_start = get_i4(h, S_RING);
  std::memcpy(s.label, &h[S_LABEL], 16);
  int pw = get_i4(h, S_POINTS), zw = get_i4(h, S_ZW), mw = get_i4(h, S_MW);
  // A count the file cannot hold, points missing for a counted shape, or a
  // ring start past the points mark a damaged block.
  long left = remaining(f);
  size_t n = static_cast<size_t>(std::max(s.count, 0));
  size_t need = (pw ? 16 * n : 0) + (zw ? 8 * n : 0) + (mw ? 8 * n : 0);
  bool bad = s.count < 0 || left < 0 || need > static_cast<size_t>(left) || (s.count > 0 && !pw) ||
             s.ring_start < 0 || s.ring_start > s.count;
  if (bad || (pw && !read_doubles(f, s.points, 2 * n)) || (zw && !read_doubles(f, s.z, n)) ||
      (mw && !read_doubles(f, s.m, n))) {
    shape_free(s);
    return -2;
  }
  return 0;
}

int lyr_save(const char* file) {
  std::vector<layer_record*> all;
  lyr_all(all);
  int rc = 0;
  {
    file_ptr f(std::fopen(file, "wb"));
    if (!f) return -1;
    for (layer_record* r : all) {
      if (!write_all(f.get(), encode(*r))) rc = -2;
      else if (r->search_shape && shape_write(*r->search_shape, f.get()) != 0) rc = -3;
      else if (r->filter_shape && shape_write(*r->filter_shape, f.get()) != 0) rc = -4;
      if (rc) break;
    }
    if (!rc && std::fflush(f.get()) != 0) rc = -2;
  }
  if (rc) std::filesystem::remove(file);  // no partial save file is left
  return rc;
}

int lyr_restore(const char* file) {
  file_ptr f(std::fopen(file, "rb"));
  if (!f) return -1;
  int added = 0;
  for (;;) {
    auto r = std::make_unique<layer_record>();
    int got = read_entry(f.get(), *r);
    if (got == 0) break;
    if (got < 0) return -2;
    if (lyr_valid(*r) == 0 || lyr_lookup(r->name)) continue;
    if (lyr_adopt(std::move(r)) != 0) return -3;
    ++added;
  }
  lyr_set_stamp();
  return added;
}

int lyr_list_file(const char* file) {
  file_ptr f(std::fopen(file, "rb"));
  if (!f) return -1;
  p23iniC();
  bool first = true;
  for (;;) {
    layer_record r;
    int got = read_entry(f.get(), r);
    if (got == 0) break;
    if (got < 0) {
      p23endC();
      return -2;
    }
    if (!first && p23wrtC(" ") != 0) break;
    first = false;
    if (lyr_describe_record(r) != 0) break;
  }
  p23endC();
  return 0;
}
