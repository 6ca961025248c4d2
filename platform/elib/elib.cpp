// The imaging toolkit stand-in over the IMAGINE file reader and writer.
// Files are opened once per path and shared by their open layers; a file
// being written is finished when its last layer closes.
#include "elib/elib.h"

#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <filesystem>
#include <limits>
#include <list>
#include <map>
#include <type_traits>

#include "elib/hfa.h"

namespace {

// The single error report of the library. Callers receive its address and do not own it, and the
// next failure overwrites its text, so a message must be used or copied before another call fails.
Eerr_ErrorReport the_report;
Eint_InitToolkitData the_toolkit;

// The message is stored even when the caller passes no place for the report.
void fail(Eerr_ErrorReport** err, const std::string& message) {
  the_report.message = message;
  if (err) *err = &the_report;
}
void ok(Eerr_ErrorReport** err) {
  if (err) *err = nullptr;
}

// An entry holds either a reader or a writer. reader_for refuses a path that has a writer, and
// eimg_LayerCreate refuses one that has a reader. open_layers counts the layer handles sharing the
// entry, and the entry goes when the last of them closes.
struct FileState {
  std::unique_ptr<hfa::Reader> reader;
  struct stat seen {};  // the file when the reader opened it
  std::unique_ptr<hfa::Writer> writer;
  int open_layers = 0;
  std::map<int, hfa::Statistics> computed;  // statistics computed on request
  std::vector<double> written;  // the pixels of a write, as doubles
};
// Keyed by the path as it was spelled in the layer name, so two spellings of one file make two
// entries. A map keeps its elements in place, so a FileState pointer stays good while other files
// are added or removed.
std::map<std::string, FileState> files;
// These lists own the objects handed out as plain pointers. Each object has its own allocation, so
// its address holds until the matching delete call drops it.
std::list<std::unique_ptr<Eimg_Layer>> layers;
std::list<std::unique_ptr<Eimg_PixelRect>> rects;
std::list<std::unique_ptr<Eimg_Window>> windows;
std::list<std::unique_ptr<Egda_BaseData>> tables;
std::list<std::unique_ptr<Eprj_MapInfo>> infos;
std::list<std::unique_ptr<Eprj_ProParameters>> params;
std::list<std::unique_ptr<Esta_Statistics>> stats;
std::list<std::unique_ptr<Eimg_LayerNameStack>> name_stacks;
// A deque, because adding at its end does not move the strings already there; in a vector, a short
// string's characters would move with it and the pointers given out would dangle.
std::deque<std::string> strings;

template <class T>
T* keep(std::list<std::unique_ptr<T>>& pool, std::unique_ptr<T> p) {
  pool.push_back(std::move(p));
  return pool.back().get();
}
template <class T>
void drop(std::list<std::unique_ptr<T>>& pool, const T* p) {
  // Matches by address, so a null pointer or one already dropped removes nothing.
  pool.remove_if([p](const std::unique_ptr<T>& q) { return q.get() == p; });
}

// "path(:Layer_1)" -> path and layer name ("" when none is named).
void split_name(const std::string& full, std::string& path, std::string& layer) {
  // The last "(:" counts, so an earlier one stays part of the path. For "a.img(:Layer_1)" the size
  // is 15 and open is 5, so the name starts at 7 and takes 15 - 5 - 3 = 7 characters. Without the
  // closing bracket the whole text is the path.
  size_t open = full.rfind("(:");
  if (open != std::string::npos && !full.empty() && full.back() == ')') {
    path = full.substr(0, open);
    layer = full.substr(open + 2, full.size() - open - 3);
  } else {
    path = full;
    layer.clear();
  }
}

// The reader of the file last closed, kept so that opening it again (the
// layer list, then each layer) does not parse it again while it is unchanged.
struct ParkedReader {
  // One reader at most is parked, so parking another frees the one before. The path, the file
  // status and the reader are set together and belong together.
  std::string path;
  struct stat seen {};
  std::unique_ptr<hfa::Reader> reader;
} parked;

// The same file, its entry tree unchanged (its times may lag behind a
// rewrite, so the bytes are compared).
bool same_file(const std::string& path, const struct stat& a, const struct stat& b, hfa::Reader& reader) {
  // The cheap status fields come first, and the file's bytes are looked at only when device, inode
  // and size agree.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size && reader.unchanged(path);
}

// A file no layer has open any more: its reader is parked.
void forget_file(std::map<std::string, FileState>::iterator it) {
  // A writer is not parked; it is destroyed with the entry. The path is copied out before the
  // erase, which destroys the key, and afterwards every pointer to this FileState is dead.
  if (it->second.reader) {
    parked.path = it->first;
    parked.seen = it->second.seen;
    parked.reader = std::move(it->second.reader);
  }
  files.erase(it);
}
void forget_file(const std::string& path) {
  auto it = files.find(path);
  if (it != files.end()) forget_file(it);
}

// Gives the entry of a file open for reading, from the open files, from the parked reader or by a
// fresh parse, in that order. It does not count a layer: a caller that ends up opening none must
// call forget_file when open_layers is 0.
FileState* reader_for(const std::string& path, Eerr_ErrorReport** err) {
  auto it = files.find(path);
  if (it != files.end()) {
    if (it->second.reader) return &it->second;
    fail(err, "file is being written: " + path);
    return nullptr;
  }
  // Taken before the file is parsed, so the status recorded is not newer than the contents the
  // reader saw.
  struct stat now {};
  const bool known = ::stat(path.c_str(), &now) == 0;
  std::unique_ptr<hfa::Reader> r;
  if (known && parked.reader && parked.path == path && same_file(path, parked.seen, now, *parked.reader))
    r = std::move(parked.reader);
  // Empty already if the reader was taken over. Otherwise the parked reader is of another file or
  // out of date, and is freed before the new one is opened.
  parked.reader.reset();
  if (!r) {
    std::string e;
    r = hfa::Reader::open(path, e);
    if (!r) {
      fail(err, e);
      return nullptr;
    }
  }
  // The entry is made only once a reader exists. One left by a failed open would make later calls
  // report the file as being written.
  FileState& fs = files[path];
  fs.reader = std::move(r);
  if (known) fs.seen = now;
  return &fs;
}

// Bytes per pixel in memory, not in the file: the 1, 2 and 4 bit types take a whole byte each,
// like the 8 bit ones.
size_t element_size(int type) {
  switch (type) {
    case EGDA_TYPE_U16: case EGDA_TYPE_S16: return 2;
    case EGDA_TYPE_U32: case EGDA_TYPE_S32: case EGDA_TYPE_F32: return 4;
    case EGDA_TYPE_F64: return 8;
    default: return 1;
  }
}

// The index counts pixels, not bytes. The bit types fall to the default and are read as unsigned
// bytes.
double get_value(int type, const void* p, long i) {
  switch (type) {
    case EGDA_TYPE_S8: return static_cast<const int8_t*>(p)[i];
    case EGDA_TYPE_U16: return static_cast<const uint16_t*>(p)[i];
    case EGDA_TYPE_S16: return static_cast<const int16_t*>(p)[i];
    case EGDA_TYPE_U32: return static_cast<const uint32_t*>(p)[i];
    case EGDA_TYPE_S32: return static_cast<const int32_t*>(p)[i];
    case EGDA_TYPE_F32: return static_cast<const float*>(p)[i];
    case EGDA_TYPE_F64: return static_cast<const double*>(p)[i];
    default: return static_cast<const uint8_t*>(p)[i];
  }
}

// A double into an integer type: truncated toward zero, clamped to the
// type's range, NaN as 0. Written without branches so that loops of it
// vectorise.
template <class T>
T clamp_to(double v) {
  // For uint8_t, 300.7 becomes 255, -3.0 becomes 0 and 12.9 becomes 12. The clamp must come before
  // the cast, since casting a double outside the integer's range is undefined.
  constexpr double lo = static_cast<double>(std::numeric_limits<T>::lowest());
  constexpr double hi = static_cast<double>(std::numeric_limits<T>::max());
  double c = v < lo ? lo : v;
  c = c > hi ? hi : c;
  // NaN passes both comparisons above unchanged, and it is the one value not equal to itself, so
  // this test turns it into 0.
  return static_cast<T>(v == v ? c : 0.0);
}

// The bit types clamp to what their bits can hold, not to the byte they sit in: 20 stored as U4
// becomes 15. The floating types are not clamped.
void put_value(int type, void* p, long i, double v) {
  switch (type) {
    case EGDA_TYPE_U1: static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 1.0)); break;
    case EGDA_TYPE_U2: static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 3.0)); break;
    case EGDA_TYPE_U4: static_cast<uint8_t*>(p)[i] = static_cast<uint8_t>(std::clamp(v, 0.0, 15.0)); break;
    case EGDA_TYPE_S8: static_cast<int8_t*>(p)[i] = clamp_to<int8_t>(v); break;
    case EGDA_TYPE_U16: static_cast<uint16_t*>(p)[i] = clamp_to<uint16_t>(v); break;
    case EGDA_TYPE_S16: static_cast<int16_t*>(p)[i] = clamp_to<int16_t>(v); break;
    case EGDA_TYPE_U32: static_cast<uint32_t*>(p)[i] = clamp_to<uint32_t>(v); break;
    case EGDA_TYPE_S32: static_cast<int32_t*>(p)[i] = clamp_to<int32_t>(v); break;
    case EGDA_TYPE_F32: static_cast<float*>(p)[i] = static_cast<float>(v); break;
    case EGDA_TYPE_F64: static_cast<double*>(p)[i] = v; break;
    default: static_cast<uint8_t*>(p)[i] = clamp_to<uint8_t>(v); break;
  }
}

// Call f with a typed pointer for the pixel type: one switch per buffer,
// not per pixel. Bit types are held one byte a pixel.
template <class F>
void with_type(int type, const void* p, F&& f) {
  // f is compiled for every type in the list. It receives a pointer to const, so callers that
  // write use it only to learn the type and write through their own pointer.
  switch (type) {
    case EGDA_TYPE_S8: f(static_cast<const int8_t*>(p)); break;
    case EGDA_TYPE_U16: f(static_cast<const uint16_t*>(p)); break;
    case EGDA_TYPE_S16: f(static_cast<const int16_t*>(p)); break;
    case EGDA_TYPE_U32: f(static_cast<const uint32_t*>(p)); break;
    case EGDA_TYPE_S32: f(static_cast<const int32_t*>(p)); break;
    case EGDA_TYPE_F32: f(static_cast<const float*>(p)); break;
    case EGDA_TYPE_F64: f(static_cast<const double*>(p)); break;
    default: f(static_cast<const uint8_t*>(p)); break;
  }
}

// Values of a typed buffer as doubles.
void values_of(int type, const void* p, long count, long stride, double* out) {
  // The stride counts pixels of the source; the doubles come out packed. A stride of 3 takes
  // pixels 0, 3, 6 and so on.
  with_type(type, p, [&](auto* q) {
    for (long i = 0; i < count; ++i) out[i] = static_cast<double>(q[i * stride]);
  });
}

// Doubles into a typed buffer, clamped to the type's range.
void store_values(int type, unsigned char* p, long count, long stride, const double* in) {
  // The bit types are handled apart, because with_type would treat them as plain bytes and let
  // values up to 255 through.
  switch (type) {
    case EGDA_TYPE_U1: case EGDA_TYPE_U2: case EGDA_TYPE_U4:
      for (long i = 0; i < count; ++i) put_value(type, p, i * stride, in[i]);
      break;
    case EGDA_TYPE_F32: {
      float* q = reinterpret_cast<float*>(p);
      for (long i = 0; i < count; ++i) q[i * stride] = static_cast<float>(in[i]);
      break;
    }
    case EGDA_TYPE_F64: {
      double* q = reinterpret_cast<double*>(p);
      for (long i = 0; i < count; ++i) q[i * stride] = in[i];
      break;
    }
    default:
      // Only the type of the argument is used here. The floating types were dealt with above, so
      // this clamps to integer types alone.
      with_type(type, p, [&](auto* typed) {
        using T = std::remove_cv_t<std::remove_pointer_t<decltype(typed)>>;
        T* q = reinterpret_cast<T*>(p);
        for (long i = 0; i < count; ++i) q[i * stride] = clamp_to<T>(in[i]);
      });
  }
}

// Pixels of one type into another without doubles, with the results of
// the way through doubles: a plain copy when every source value fits the
// target, the clamped conversion otherwise. False for bit targets, left to
// the general way.
template <class S, class D>
void convert_typed(const S* s, D* d, long count) {
  // Floating targets take any source value through a double, with no clamp, just as store_values
  // does.
  if constexpr (std::is_floating_point_v<D>) {
    for (long i = 0; i < count; ++i) d[i] = static_cast<D>(static_cast<double>(s[i]));
  } else if constexpr (std::is_integral_v<S> &&
                       static_cast<double>(std::numeric_limits<S>::lowest()) >=
                           static_cast<double>(std::numeric_limits<D>::lowest()) &&
                       static_cast<double>(std::numeric_limits<S>::max()) <=
                           static_cast<double>(std::numeric_limits<D>::max())) {
    // Chosen at compile time when the source range lies inside the target's, as for uint8_t into
    // int16_t, so no value needs a check.
    for (long i = 0; i < count; ++i) d[i] = static_cast<D>(s[i]);
  } else if constexpr (std::is_integral_v<S> && sizeof(S) <= 4) {
    // Integers of at most 32 bits are exact as doubles: clamped as
    // integers, in 32 bits where both types fit them.
    using W = std::conditional_t<(sizeof(S) < 4 || std::is_signed_v<S>) && (sizeof(D) < 4 || std::is_signed_v<D>),
                                 int32_t, int64_t>;
    // With int16_t into uint8_t the work is done in 32 bits, and -5 becomes 0 and 300 becomes 255.
    // With uint32_t into int32_t it needs 64 bits, since a source value such as 4000000000 does
    // not fit a signed 32 bit integer.
    constexpr W lo = static_cast<W>(std::numeric_limits<D>::lowest());
    constexpr W hi = static_cast<W>(std::numeric_limits<D>::max());
    for (long i = 0; i < count; ++i) {
      const W v = static_cast<W>(s[i]);
      d[i] = static_cast<D>(v < lo ? lo : v > hi ? hi : v);
    }
  } else {
    // Floating sources into integers need the truncation and the NaN rule of clamp_to.
    for (long i = 0; i < count; ++i) d[i] = clamp_to<D>(static_cast<double>(s[i]));
  }
}

// The two buffers must not overlap, and both must be packed with one pixel after another. When it
// returns false, nothing has been written and the caller must convert another way.
bool convert_direct(int dst_type, unsigned char* d, int src_type, const unsigned char* s, long count) {
  if (dst_type == EGDA_TYPE_U1 || dst_type == EGDA_TYPE_U2 || dst_type == EGDA_TYPE_U4) return false;
  with_type(src_type, s, [&](auto* typed_src) {
    using S = std::remove_cv_t<std::remove_pointer_t<decltype(typed_src)>>;
    const S* src = reinterpret_cast<const S*>(s);
    with_type(dst_type, d, [&](auto* typed_dst) {
      using D = std::remove_cv_t<std::remove_pointer_t<decltype(typed_dst)>>;
      convert_typed<S, D>(src, reinterpret_cast<D*>(d), count);
    });
  });
  return true;
}

// Scratch space kept between calls to spare allocations. Its contents last only until the next
// use, so nobody may hold on to them.
std::vector<double>& piece_values() {
  static std::vector<double> v;
  return v;
}

// Nothing removes a string from the pool, so the pointer stays good for the rest of the run and
// the caller must not free it.
const char* keep_string(const std::string& s) {
  strings.push_back(s);
  return strings.back().c_str();
}

// Null when the layer's file has no writer, which the functions that write metadata use as their
// test that the layer may be written.
hfa::Layer* write_layer(Eimg_Layer* layer) {
  auto it = files.find(layer->file_name);
  if (it == files.end() || !it->second.writer) return nullptr;
  return &it->second.writer->layer(layer->index);
}

// The counterpart for files being read, null for a layer being written. The index was found by
// eimg_LayerOpen in the same reader, so it is not checked again.
const hfa::Layer* read_layer(Eimg_Layer* layer) {
  auto it = files.find(layer->file_name);
  if (it == files.end() || !it->second.reader) return nullptr;
  return &it->second.reader->layers()[static_cast<size_t>(layer->index)];
}

}  // namespace

Eint_InitToolkitData* eint_InitToolkit(Eerr_ErrorReport** err) {
  ok(err);
  return &the_toolkit;
}
void eprj_Init(Eint_InitToolkitData*, Eerr_ErrorReport** err) { ok(err); }
void eant_Init(Eint_InitToolkitData*, Eerr_ErrorReport** err) { ok(err); }
const char* estr_GetEnv(const char* name) { return name ? std::getenv(name) : nullptr; }
void estr_PutEnv(const char* name, const char* value) {
  // The last argument makes the new value replace one already set.
  if (name && value) setenv(name, value, 1);
}
// Memory comes back zeroed. A request for 0 bytes asks for 1, so that null means only that memory
// ran out.
void* emsc_HeapMalloc(size_t n) { return std::calloc(n ? n : 1, 1); }
void emsc_HeapFree(void* p) { std::free(p); }

int eimg_FileType(const char* name, int* type) {
  // Cleared first, so each failure below leaves the type at 0 along with the result -1.
  if (type) *type = 0;
  if (!name) return -1;
  std::FILE* f = std::fopen(name, "rb");
  if (!f) return -1;
  char tag[16] = {};
  size_t n = std::fread(tag, 1, 16, f);
  std::fclose(f);
  // The tag is 15 characters long, so a file with fewer bytes cannot match, and the 16th byte read
  // is not compared.
  if (n < 15 || std::memcmp(tag, "EHFA_HEADER_TAG", 15) != 0) return -1;
  if (type) *type = 1;
  return 0;
}

Eimg_LayerNameStack* eimg_LayerGetNames(const char* file, Eint_InitToolkitData*, Eerr_ErrorReport** err) {
  if (!file) {
    fail(err, "no file name");
    return nullptr;
  }
  FileState* fs = reader_for(file, err);
  if (!fs) return nullptr;
  auto s = std::make_unique<Eimg_LayerNameStack>();
  for (const hfa::Layer& l : fs->reader->layers()) s->names.push_back(std::string(file) + "(:" + l.name + ")");
  // A second loop on purpose: adding to names can move the strings, so their addresses are taken
  // only when the list is complete.
  for (std::string& n : s->names) s->strings.push_back(n.data());
  s->count = static_cast<int>(s->names.size());
  // With no layer open, the file was opened just for this list and its reader is parked for the
  // opens that tend to follow. The names were copied, so they outlive it, but fs must not be used
  // after this.
  if (fs->open_layers == 0) forget_file(file);
  ok(err);
  return keep(name_stacks, std::move(s));
}

void eimg_LayerNameStackDelete(Eimg_LayerNameStack* names) { drop(name_stacks, names); }

Eimg_Layer* eimg_LayerOpen(const char* layer_name, Eint_InitToolkitData*, Eerr_ErrorReport** err, ...) {
  std::string path, lname;
  split_name(layer_name ? layer_name : "", path, lname);
  bool compute = false;
  Eimg_Window* window = nullptr;
  va_list ap;
  va_start(ap, err);
  // Options come as a code followed by its own arguments, ended by EIMG_LAYER_OPTION_END. Even an
  // option that is ignored must have its arguments taken off with the right types, or the next
  // code would be read from the wrong place.
  for (int opt = va_arg(ap, int); opt != EIMG_LAYER_OPTION_END; opt = va_arg(ap, int)) {
    if (opt == EIMG_LAYER_OPTION_WINDOW) window = va_arg(ap, Eimg_Window*);
    else if (opt == EIMG_LAYER_OPTION_COMPUTE_STATS) compute = true;
    else if (opt == EIMG_LAYER_OPTION_TYPE) (void)va_arg(ap, int);
    else if (opt == EIMG_LAYER_OPTION_BLOCK_SIZE) { (void)va_arg(ap, int); (void)va_arg(ap, int); }
  }
  va_end(ap);
  FileState* fs = reader_for(path, err);
  if (!fs) return nullptr;
  const auto& ls = fs->reader->layers();
  // With no layer named, the first layer of the file is taken. The value stays -1 when nothing
  // matches.
  int index = -1;
  for (size_t i = 0; i < ls.size(); ++i)
    if (lname.empty() || ls[i].name == lname) { index = static_cast<int>(i); break; }
  if (index < 0) {
    // Put away only if no other layer shares the file. The path is a separate string, so the
    // message below can still use it.
    if (fs->open_layers == 0) forget_file(path);
    fail(err, "no layer " + lname + " in " + path);
    return nullptr;
  }
  const hfa::Layer& l = ls[static_cast<size_t>(index)];
  // Works the statistics out only if the file carries none and no earlier open did so. A failure
  // does not stop the open; eimg_StatisticsRead then finds none. The results live in the file's
  // entry and go with it.
  if (compute && !l.statistics && !fs->computed.count(index)) {
    hfa::Statistics s;
    std::string e;
    if (hfa::compute_statistics(*fs->reader, index, s, e)) fs->computed[index] = s;
  }
  auto layer = std::make_unique<Eimg_Layer>();
  layer->width = l.width;
  layer->height = l.height;
  layer->pixelType = l.pixel_type;
  layer->blockWidth = l.block_width;
  layer->blockHeight = l.block_height;
  layer->compressed = l.compressed ? 1 : 0;
  layer->layer_name = layer_name;
  layer->file_name = path;
  layer->index = index;
  if (window) {
    // A copy, so the caller may delete its window while the layer is open.
    layer->window = *window;
    layer->has_window = true;
  }
  // Counted only after the last way to fail, so each layer handed out is matched by one decrease
  // in eimg_LayerClose.
  ++fs->open_layers;
  ok(err);
  return keep(layers, std::move(layer));
}

Eimg_Layer* eimg_LayerCreate(const char* layer_name, int layer_type, int pixel_type, int width, int height,
                             Eint_InitToolkitData*, Eerr_ErrorReport** err, ...) {
  std::string path, lname;
  split_name(layer_name ? layer_name : "", path, lname);
  // Without other instructions the layer is called Layer_1 and has blocks of 64 by 64 pixels.
  if (lname.empty()) lname = "Layer_1";
  int bw = 64, bh = 64;
  bool compressed = false;
  va_list ap;
  va_start(ap, err);
  for (int opt = va_arg(ap, int); opt != EIMG_LAYER_OPTION_END; opt = va_arg(ap, int)) {
    // A type given as an option overrides the layer_type argument.
    if (opt == EIMG_LAYER_OPTION_TYPE) layer_type = va_arg(ap, int);
    else if (opt == EIMG_LAYER_OPTION_BLOCK_SIZE) { bw = va_arg(ap, int); bh = va_arg(ap, int); }
    else if (opt == EIMG_LAYER_OPTION_WINDOW) (void)va_arg(ap, Eimg_Window*);
    else if (opt == EIMG_LAYER_OPTION_COMPRESSED) compressed = true;
  }
  va_end(ap);
  if (pixel_type > EGDA_TYPE_F64 || pixel_type < 0) {
    fail(err, "pixel type not supported");
    return nullptr;
  }
  auto it = files.find(path);
  // An entry without a writer belongs to open reading layers, whose reader would no longer match
  // the file once it is rewritten.
  if (it != files.end() && !it->second.writer) {
    fail(err, "file is open for reading: " + path);
    return nullptr;
  }
  // The parked reader describes the contents that the new writer is about to replace.
  if (parked.path == path) parked.reader.reset();
  FileState& fs = files[path];
  // The first layer of a path creates the writer and later ones join it, so several layers go into
  // one file.
  if (!fs.writer) {
    fs.writer = std::make_unique<hfa::Writer>(path);
    if (!fs.writer->ok()) {
      // Copied before the erase, which destroys the writer holding the text. The entry has to go,
      // or a later open would be told that the file is being written.
      std::string e = fs.writer->error();
      files.erase(path);
      fail(err, e);
      return nullptr;
    }
  }
  int index = fs.writer->add_layer(lname, width, height, pixel_type, bw, bh, compressed);
  if (index < 0) {
    std::string e = fs.writer->error();
    // Other open layers still need the writer, so the entry is removed only when there are none.
    if (fs.open_layers == 0) files.erase(path);
    fail(err, e);
    return nullptr;
  }
  // Type 0 is kept and every other value is stored as 1.
  fs.writer->layer(index).layer_type = layer_type == 0 ? 0 : 1;
  auto layer = std::make_unique<Eimg_Layer>();
  layer->width = width;
  layer->height = height;
  layer->pixelType = pixel_type;
  layer->blockWidth = bw;
  layer->blockHeight = bh;
  layer->compressed = compressed ? 1 : 0;
  layer->layer_name = layer_name;
  layer->file_name = path;
  layer->index = index;
  layer->writing = true;
  ++fs.open_layers;
  ok(err);
  return keep(layers, std::move(layer));
}

void eimg_LayerChangeOptions(Eimg_Layer* layer, Eerr_ErrorReport** err, ...) {
  if (!layer) {
    fail(err, "no layer");
    return;
  }
  va_list ap;
  va_start(ap, err);
  for (int opt = va_arg(ap, int); opt != EIMG_LAYER_OPTION_END; opt = va_arg(ap, int)) {
    if (opt == EIMG_LAYER_OPTION_COMPUTE_STATS && !layer->writing) {
      FileState& fs = files[layer->file_name];
      const hfa::Layer& l = fs.reader->layers()[static_cast<size_t>(layer->index)];
      hfa::Statistics s;
      std::string e;
      // Unlike at open, statistics worked out earlier are worked out again and replaced. Those
      // stored in the file still come first.
      if (!l.statistics && hfa::compute_statistics(*fs.reader, layer->index, s, e)) fs.computed[layer->index] = s;
    } else if (opt == EIMG_LAYER_OPTION_DESCRIPTOR) {
      (void)va_arg(ap, const char*);
      int rows = va_arg(ap, int);
      // Sets all three channels to the same number of rows: values already there are kept up to
      // that length and new ones start at 0. On a layer being read, write_layer gives null and the
      // option has no effect.
      if (hfa::Layer* l = write_layer(layer); l && rows > 0) {
        if (!l->colours) l->colours = hfa::ColourTable{};
        l->colours->red.resize(static_cast<size_t>(rows));
        l->colours->green.resize(static_cast<size_t>(rows));
        l->colours->blue.resize(static_cast<size_t>(rows));
      }
    } else if (opt == EIMG_LAYER_OPTION_TYPE) {
      (void)va_arg(ap, int);
    } else if (opt == EIMG_LAYER_OPTION_BLOCK_SIZE) {
      (void)va_arg(ap, int);
      (void)va_arg(ap, int);
    } else if (opt == EIMG_LAYER_OPTION_WINDOW) {
      (void)va_arg(ap, Eimg_Window*);
    }
  }
  va_end(ap);
  ok(err);
}

void eimg_LayerClose(Eimg_Layer* layer, Eerr_ErrorReport** err) {
  if (!layer) {
    fail(err, "no layer");
    return;
  }
  auto it = files.find(layer->file_name);
  bool good = true;
  std::string message;
  // Only the last layer to close finishes the file, so an error in completing it is reported by
  // that close and not by the earlier ones.
  if (it != files.end() && --it->second.open_layers <= 0) {
    if (it->second.writer) {
      // Closed by hand rather than by the destructor, so that the result and message can be
      // fetched before forget_file destroys the writer.
      good = it->second.writer->close();
      message = it->second.writer->error();
    }
    forget_file(it);
  }
  // The handle is freed even when finishing the file failed, so the caller must not close it
  // again. It comes last because the lookup above needs its file name.
  drop(layers, layer);
  if (good) ok(err);
  else fail(err, message);
}

void eimg_LayerRead(Eimg_Layer* layer, long column, long row, long width, long height, Eimg_PixelRect* rect,
                    Eerr_ErrorReport** err) {
  // The area may be smaller than the rectangle but not larger; it fills the rectangle from its
  // first pixel.
  if (!layer || !rect || layer->writing || width < 0 || height < 0 || width > rect->width || height > rect->height) {
    fail(err, "bad layer read");
    return;
  }
  FileState& fs = files[layer->file_name];
  std::string e;
  if (column >= 0 && row >= 0 && column + width <= layer->width && row + height <= layer->height) {
    // Inside the layer: the decoded blocks go straight into the rectangle.
    // Stored pixels of the rectangle's own type are copied, of another
    // whole-byte type converted directly, and the rest go through doubles.
    unsigned char* data = rect->data;
    // Both strides count pixels, and the byte offset comes from multiplying by the element size.
    // With a row stride of 64, a pixel stride of 1 and 2-byte pixels, x = 10 in row 3 lands at
    // (192 + 10) * 2 = 404.
    const long row_stride = rect->rowStride, pixel_stride = rect->pixelStride;
    const size_t size = rect->elementSize;
    const int type = rect->pixelType, own = layer->pixelType;
    std::vector<double>& tmp = piece_values();
    if (!fs.reader->read_pieces(
            layer->index, static_cast<int>(column), static_cast<int>(row), static_cast<int>(width),
            static_cast<int>(height),
            [&](int y, int x, const double* values, const uint8_t* stored, int n) {
              unsigned char* to = data + static_cast<size_t>(y * row_stride + x * pixel_stride) * size;
              // A piece arrives either as doubles or as stored bytes, and x and y count from the
              // corner of the area asked for, not of the layer.
              if (values) {
                store_values(type, to, n, pixel_stride, values);
              } else if (pixel_stride == 1 && type == own) {
                std::memcpy(to, stored, static_cast<size_t>(n) * size);
              } else if (pixel_stride != 1 || !convert_direct(type, to, own, stored, n)) {
                // Reached when the rectangle's pixels are not adjacent or its type is a bit type,
                // which convert_direct refuses. A U8 layer read into a U4 rectangle comes this
                // way, to be clamped to 15.
                tmp.resize(static_cast<size_t>(n));
                hfa::decode_block(stored, static_cast<size_t>(n) * element_size(own), false, own,
                                  static_cast<size_t>(n), tmp);
                store_values(type, to, n, pixel_stride, tmp.data());
              }
            },
            e)) {
      fail(err, e);
      return;
    }
    ok(err);
    return;
  }
  static std::vector<double> v;  // reused: reads come row by row or block by block
  // An area reaching past the layer takes this slower way: the whole of it is read as packed
  // doubles, then stored row by row.
  v.resize(static_cast<size_t>(width) * static_cast<size_t>(height));
  if (!fs.reader->read(layer->index, static_cast<int>(column), static_cast<int>(row), static_cast<int>(width),
                       static_cast<int>(height), v.data(), e)) {
    fail(err, e);
    return;
  }
  for (long y = 0; y < height; ++y)
    store_values(rect->pixelType, rect->data + static_cast<size_t>(y * rect->rowStride) * rect->elementSize, width,
                 rect->pixelStride, v.data() + static_cast<size_t>(y * width));
  ok(err);
}

void eimg_LayerWrite(Eimg_Layer* layer, long column, long row, long width, long height, Eimg_PixelRect* rect,
                     Eerr_ErrorReport** err) {
  if (!layer || !rect || !layer->writing || width < 0 || height < 0 || width > rect->width || height > rect->height) {
    fail(err, "bad layer write");
    return;
  }
  // Clip to the layer: edge blocks may reach past it.
  long w = std::min(width, static_cast<long>(layer->width) - column);
  // For a layer 100 rows high, a 64-row block at row 64 keeps min(64, 100 - 64) = 36 rows. A block
  // starting at or past the edge comes out as 0 or less and is refused below.
  long h = std::min(height, static_cast<long>(layer->height) - row);
  if (column < 0 || row < 0 || w <= 0 || h <= 0) {
    fail(err, "write outside the layer");
    return;
  }
  FileState& fs = files[layer->file_name];
  // Pixels of the layer's own integer type go in as they are.
  if (rect->pixelType == layer->pixelType && rect->pixelStride == 1 && hfa::Writer::stores_natively(rect->pixelType)) {
    // The clipped size goes with the rectangle's full row stride, so the columns cut off are
    // skipped in the source.
    if (!fs.writer->write_rect_stored(layer->index, static_cast<int>(column), static_cast<int>(row), static_cast<int>(w),
                                      static_cast<int>(h), rect->data, static_cast<size_t>(rect->rowStride))) {
      fail(err, fs.writer->error().empty() ? "cannot write pixels" : fs.writer->error());
      return;
    }
    ok(err);
    return;
  }
  // Other pixels as doubles, in a buffer the file keeps from write to write
  // (every value is set before it is read).
  std::vector<double>& v = fs.written;
  // The buffer grows but does not shrink. Rows are packed at the clipped width w, so leftovers
  // from a larger write lie beyond the part used.
  if (v.size() < static_cast<size_t>(w) * static_cast<size_t>(h)) v.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (long y = 0; y < h; ++y)
    values_of(rect->pixelType, rect->data + static_cast<size_t>(y * rect->rowStride) * rect->elementSize, w,
              rect->pixelStride, v.data() + static_cast<size_t>(y * w));
  if (!fs.writer->write_rect(layer->index, static_cast<int>(column), static_cast<int>(row), static_cast<int>(w),
                             static_cast<int>(h), v.data())) {
    fail(err, fs.writer->error().empty() ? "cannot write pixels" : fs.writer->error());
    return;
  }
  ok(err);
}

Eimg_Window* eimg_WindowCreate(long width, long height, long x, long y, Eerr_ErrorReport** err) {
  auto w = std::make_unique<Eimg_Window>();
  w->left = x;
  w->top = y;
  // The right and bottom edges are inside the window: x = 10 with a width of 5 ends at 14.
  w->right = x + width - 1;
  w->bottom = y + height - 1;
  ok(err);
  return keep(windows, std::move(w));
}

void eimg_WindowDelete(Eimg_Window* window, Eerr_ErrorReport** err) {
  drop(windows, window);
  ok(err);
}

Eimg_PixelRect* eimg_PixelRectCreate(long width, long height, int pixel_type, Eerr_ErrorReport** err) {
  // The limit of 1L << 28 is 268435456 pixels, which for 8-byte pixels is 2 GiB.
  if (width <= 0 || height <= 0 || pixel_type < 0 || pixel_type > EGDA_TYPE_F64 || width * height > (1L << 28)) {
    fail(err, "cannot create a pixel rectangle of that size or type");
    return nullptr;
  }
  auto r = std::make_unique<Eimg_PixelRect>();
  r->width = static_cast<int>(width);
  r->height = static_cast<int>(height);
  r->pixelType = pixel_type;
  r->elementSize = element_size(pixel_type);
  r->numPixels = width * height;
  // Strides in pixels: a new rectangle has its rows back to back and its pixels adjacent. Reading
  // and writing honour other values too.
  r->rowStride = width;
  r->pixelStride = 1;
  r->store.assign(static_cast<size_t>(r->numPixels) * r->elementSize, 0);
  // Points into the rectangle's own storage, so it is good only until eimg_PixelRectDelete.
  r->data = r->store.data();
  ok(err);
  return keep(rects, std::move(r));
}

void eimg_PixelRectDelete(Eimg_PixelRect* rect, Eerr_ErrorReport** err) {
  drop(rects, rect);
  ok(err);
}

void epxm_ConvertPixels(int dst_type, void* dst, int src_type, const void* src, long count, Eerr_ErrorReport** err) {
  if (!dst || !src || count < 0 || dst_type > EGDA_TYPE_F64 || src_type > EGDA_TYPE_F64) {
    fail(err, "cannot convert those pixels");
    return;
  }
  const auto* s = static_cast<const unsigned char*>(src);
  auto* d = static_cast<unsigned char*>(dst);
  // True when one buffer ends before the other begins. Only then may the direct conversion run, as
  // it reads and writes in one pass.
  const bool apart = d + static_cast<size_t>(count) * element_size(dst_type) <= s ||
                     s + static_cast<size_t>(count) * element_size(src_type) <= d;
  if (apart && convert_direct(dst_type, d, src_type, s, count)) {
    // done without going through doubles
  } else if (dst == src && element_size(dst_type) > element_size(src_type)) {
    // Widening in place goes from the last pixel to the first. With three U8 pixels into U16,
    // pixel 2 goes to bytes 4 and 5 and pixel 1 to bytes 2 and 3, so no source byte is overwritten
    // before it is read; going forwards, pixel 0 would destroy pixel 1.
    for (long i = count - 1; i >= 0; --i) put_value(dst_type, dst, i, get_value(src_type, src, i));
  } else {
    // In chunks through doubles: exact for every supported type.
    double buf[4096];
    // Each chunk is read in full before any of it is stored, so converting in place to the same or
    // a smaller size works too. A count of 10000 goes as 4096, 4096 and 1808.
    for (long i = 0; i < count; i += 4096) {
      long n = std::min(4096L, count - i);
      values_of(src_type, static_cast<const unsigned char*>(src) + static_cast<size_t>(i) * element_size(src_type), n, 1, buf);
      store_values(dst_type, static_cast<unsigned char*>(dst) + static_cast<size_t>(i) * element_size(dst_type), n, 1, buf);
    }
  }
  ok(err);
}

Esta_Statistics* eimg_StatisticsRead(Eimg_Layer* layer, Esta_Statistics* reuse, Eerr_ErrorReport** err) {
  // Cleared at the start, because a layer without statistics gives null with no error; only a null
  // layer is reported as one.
  ok(err);
  if (!layer) {
    fail(err, "no layer");
    return nullptr;
  }
  const hfa::Layer* l = read_layer(layer);
  if (!l) return nullptr;
  std::optional<hfa::Statistics> s = l->statistics;
  FileState& fs = files[layer->file_name];
  // Statistics stored in the file win over those computed on request.
  if (!s && fs.computed.count(layer->index)) s = fs.computed[layer->index];
  if (!s) return nullptr;
  // The caller's own object is filled when given, otherwise a new one that the library owns.
  Esta_Statistics* out = reuse ? reuse : keep(stats, std::make_unique<Esta_Statistics>());
  *out = Esta_Statistics{s->minimum, s->maximum, s->mean, s->median, s->mode, s->stddev};
  return out;
}

int eimg_LayerNoDataRead(Eimg_Layer* layer, double* value, Eerr_ErrorReport** err) {
  ok(err);
  const hfa::Layer* l = layer ? read_layer(layer) : nullptr;
  // Having no value is not an error: the result is 0 and the caller's variable is left alone.
  if (!l || !l->nodata) return 0;
  if (value) *value = *l->nodata;
  return 1;
}

void eimg_LayerNoDataWrite(Eimg_Layer* layer, double value, Eerr_ErrorReport** err) {
  hfa::Layer* l = layer ? write_layer(layer) : nullptr;
  if (!l) {
    fail(err, "cannot write the no-data value");
    return;
  }
  // This only sets the value in the writer's layer, so it must come before the file's last layer
  // is closed.
  l->nodata = value;
  ok(err);
}

Eprj_MapInfo* eimg_MapInfoRead(Eimg_Layer* layer, Eprj_MapInfo* reuse, Eerr_ErrorReport** err) {
  const hfa::Layer* l = layer ? read_layer(layer) : nullptr;
  // Missing map information is reported as an error, unlike missing statistics, projection or
  // colours, which just give null.
  if (!l || !l->map_info) {
    fail(err, "no map information");
    return nullptr;
  }
  Eprj_MapInfo* m = reuse ? reuse : eprj_MapInfoCreate(err);
  // The setters are used because they also renew the public text pointers when the stored strings
  // change.
  eprj_MapInfoProjectionNameSet(m, l->map_info->projection_name.c_str(), err);
  eprj_MapInfoUnitsSet(m, l->map_info->units.c_str(), err);
  eprj_MapInfoUpperLeftCenterSet(m, l->map_info->ulx, l->map_info->uly, err);
  eprj_MapInfoLowerRightCenterSet(m, l->map_info->lrx, l->map_info->lry, err);
  eprj_MapInfoPixelSizeSet(m, l->map_info->pixel_width, l->map_info->pixel_height, err);
  ok(err);
  return m;
}

void eimg_MapInfoWrite(Eimg_Layer* layer, Eprj_MapInfo* info, Eerr_ErrorReport** err) {
  hfa::Layer* l = layer ? write_layer(layer) : nullptr;
  if (!l || !info) {
    fail(err, "cannot write map information");
    return;
  }
  // The names come from the stored strings, not from the public pointers, so they must have been
  // set through the setters. The corner and size pointers lead to the very fields read here, so
  // changes made through them count.
  l->map_info = hfa::MapInfo{info->name_store, info->ul.x, info->ul.y, info->lr.x, info->lr.y,
                             info->size.width, info->size.height, info->units_store};
  ok(err);
}

Eprj_ProParameters* eimg_ProParametersRead(Eimg_Layer* layer, Eprj_ProParameters* reuse, Eerr_ErrorReport** err) {
  ok(err);
  const hfa::Layer* l = layer ? read_layer(layer) : nullptr;
  if (!l || !l->projection) return nullptr;
  Eprj_ProParameters* p = reuse ? reuse : eprj_ProParametersCreate(err);
  p->proType = l->projection->type;
  p->proNumber = l->projection->number;
  p->proZone = l->projection->zone;
  p->name_store = l->projection->name;
  // Taken after the assignment, which may have moved the characters. The same order holds for the
  // parameters and the spheroid names below.
  p->proName = p->name_store.data();
  p->proParams.store = l->projection->params;
  p->proParams.count = static_cast<int>(p->proParams.store.size());
  p->proParams.data = p->proParams.store.data();
  if (l->projection->spheroid) {
    const hfa::Spheroid& s = *l->projection->spheroid;
    p->proSpheroid.sphere_store = s.name;
    p->proSpheroid.a = s.a;
    p->proSpheroid.b = s.b;
    p->proSpheroid.eSquared = s.e_squared;
    p->proSpheroid.radius = s.radius;
  }
  // Cleared when the layer has no datum, so that a reused object does not keep the name of an
  // earlier one.
  p->proSpheroid.datum_store = l->datum ? l->datum->name : std::string();
  p->proSpheroid.sphereName = p->proSpheroid.sphere_store.data();
  p->proSpheroid.datumName = p->proSpheroid.datum_store.data();
  return p;
}

void eimg_ProParametersWrite(Eimg_Layer* layer, Eprj_ProParameters* p, Eerr_ErrorReport** err) {
  hfa::Layer* l = layer ? write_layer(layer) : nullptr;
  if (!l || !p) {
    fail(err, "cannot write projection parameters");
    return;
  }
  hfa::ProParameters pp;
  pp.type = p->proType;
  pp.number = p->proNumber;
  pp.zone = p->proZone;
  // Here the public pointers are read, since callers may aim them at strings of their own, such as
  // those from eprj_CharStrCreate. Text and parameters are copied, so nothing need outlive the
  // call.
  pp.name = p->proName ? p->proName : "";
  if (p->proParams.data) pp.params.assign(p->proParams.data, p->proParams.data + p->proParams.count);
  const Eprj_Spheroid& s = p->proSpheroid;
  if (s.sphereName && *s.sphereName) {
    double e2 = s.eSquared;
    // Derived from the axes when not given: a = 2 and b = 1 give (4 - 1) / 4 = 0.75. In the same
    // way, a radius of 0 is replaced by a below.
    if (e2 == 0 && s.a > 0 && s.b > 0) e2 = (s.a * s.a - s.b * s.b) / (s.a * s.a);
    pp.spheroid = hfa::Spheroid{s.sphereName, s.a, s.b, e2, s.radius != 0 ? s.radius : s.a};
  }
  l->projection = pp;
  // Without a datum name, the datum the layer already has is left as it is.
  if (s.datumName && *s.datumName) l->datum = hfa::Datum{s.datumName, 0, std::vector<double>(7, 0.0), ""};
  ok(err);
}

Esta_ColorTable* eimg_ColorTableRead(Eimg_Layer* layer, Esta_ColorTable* reuse, int channel, long first, long count,
                                     Eerr_ErrorReport** err) {
  ok(err);
  const hfa::Layer* l = layer ? read_layer(layer) : nullptr;
  if (!l || !l->colours || channel < 0 || channel > 2) return nullptr;
  // Channels 0, 1 and 2 are red, green and blue.
  const std::vector<double>& v = channel == 0 ? l->colours->red : channel == 1 ? l->colours->green : l->colours->blue;
  long start = std::max(0L, first);
  // A negative count means up to the end, and a larger one is cut: with 256 entries, first 250 and
  // count 10 give 6. When nothing is left the result is null without an error.
  long n = count < 0 ? static_cast<long>(v.size()) - start : std::min(count, static_cast<long>(v.size()) - start);
  if (n <= 0) return nullptr;
  Esta_ColorTable* t = reuse ? reuse : keep(tables, std::make_unique<Egda_BaseData>());
  t->values.assign(v.begin() + start, v.begin() + start + n);
  t->numrows = static_cast<int>(n);
  t->data = t->values.data();
  return t;
}

void eimg_ColorTableWrite(Eimg_Layer* layer, Esta_ColorTable* table, int channel, long first, long count,
                          Eerr_ErrorReport** err) {
  hfa::Layer* l = layer ? write_layer(layer) : nullptr;
  if (!l || !table || channel < 0 || channel > 2 || first < 0 || count < 0 || count > table->numrows) {
    fail(err, "cannot write the colour table");
    return;
  }
  if (!l->colours) l->colours = hfa::ColourTable{};
  std::vector<double>& v = channel == 0 ? l->colours->red : channel == 1 ? l->colours->green : l->colours->blue;
  // Only this channel grows, and any gap is filled with 0: writing 5 values at 10 into an empty
  // channel makes 15 entries, the first ten of them 0.
  if (static_cast<long>(v.size()) < first + count) v.resize(static_cast<size_t>(first + count), 0.0);
  // The position applies to the layer's channel alone; the table is read from its own first entry.
  for (long i = 0; i < count; ++i) v[static_cast<size_t>(first + i)] = table->values[static_cast<size_t>(i)];
  ok(err);
}

Esta_ColorTable* esta_ColorTableCreate(long count, Eerr_ErrorReport** err) {
  if (count <= 0 || count > 65536) {
    fail(err, "bad colour table size");
    return nullptr;
  }
  auto t = std::make_unique<Egda_BaseData>();
  // The row count and the length of values must agree, because egda_BaseDataSet and
  // eimg_ColorTableWrite check their ranges against numrows and then index values.
  t->numrows = static_cast<int>(count);
  t->values.assign(static_cast<size_t>(count), 0.0);
  t->data = t->values.data();
  ok(err);
  return keep(tables, std::move(t));
}

void esta_ColorTableDelete(Esta_ColorTable* table, Eerr_ErrorReport** err) {
  drop(tables, table);
  ok(err);
}

void egda_BaseDataSet(Egda_BaseData* data, const double* values, long row, long, Eerr_ErrorReport** err) {
  if (!data || !values || row < 0 || row > data->numrows) {
    fail(err, "bad base data");
    return;
  }
  // Fills from row to the end of the table, so the caller must supply numrows - row values: 6 for
  // row 250 of 256. The fourth argument is not used, and a row equal to numrows copies nothing.
  std::copy(values, values + (data->numrows - row), data->values.begin() + row);
  ok(err);
}

Eprj_MapInfo* eprj_MapInfoCreate(Eerr_ErrorReport** err) {
  auto m = std::make_unique<Eprj_MapInfo>();
  // These pointers lead into the object itself, so it must not be copied as a whole: the copy's
  // pointers would still lead to the original. Handing the unique_ptr to the list does not move
  // the object.
  m->upperLeftCenter = &m->ul;
  m->lowerRightCenter = &m->lr;
  m->pixelSize = &m->size;
  m->proName = m->name_store.data();
  m->units = m->units_store.data();
  ok(err);
  return keep(infos, std::move(m));
}

void eprj_MapInfoUpperLeftCenterSet(Eprj_MapInfo* info, double x, double y, Eerr_ErrorReport** err) {
  if (info) info->ul = {x, y};
  ok(err);
}
void eprj_MapInfoLowerRightCenterSet(Eprj_MapInfo* info, double x, double y, Eerr_ErrorReport** err) {
  if (info) info->lr = {x, y};
  ok(err);
}
void eprj_MapInfoPixelSizeSet(Eprj_MapInfo* info, double width, double height, Eerr_ErrorReport** err) {
  if (info) info->size = {width, height};
  ok(err);
}
void eprj_MapInfoProjectionNameSet(Eprj_MapInfo* info, const char* name, Eerr_ErrorReport** err) {
  if (info) {
    info->name_store = name ? name : "";
    // Renewed after each assignment, which may move the characters; a pointer the caller read
    // earlier must not be used any more.
    info->proName = info->name_store.data();
  }
  ok(err);
}
void eprj_MapInfoUnitsSet(Eprj_MapInfo* info, const char* units, Eerr_ErrorReport** err) {
  if (info) {
    info->units_store = units ? units : "";
    info->units = info->units_store.data();
  }
  ok(err);
}
void eprj_MapInfoFree(Eprj_MapInfo** info) {
  if (info) {
    // The caller's pointer is cleared afterwards, so freeing twice through the same variable does
    // nothing.
    drop(infos, *info);
    *info = nullptr;
  }
}

Eprj_ProParameters* eprj_ProParametersCreate(Eerr_ErrorReport** err) {
  ok(err);
  // The library owns the new object until eprj_ProParametersFree; with nothing set, the caller
  // fills in its fields before a write.
  return keep(params, std::make_unique<Eprj_ProParameters>());
}

void eprj_CharStrCreate(const char* text, char** target, Eerr_ErrorReport** err) {
  // The text is copied into the string pool, with null taken as empty, so the caller's buffer may
  // go. The old value of the target is overwritten without being freed.
  if (!target) {
    fail(err, "no target");
    return;
  }
  *target = const_cast<char*>(keep_string(text ? text : ""));
  ok(err);
}

void eprj_DblArrayCreate(long count, Eprj_DblArray* target, Eerr_ErrorReport** err) {
  if (!target || count < 0 || count > 1024) {
    fail(err, "bad array");
    return;
  }
  // The storage belongs to the target itself, so any data pointer taken from it before is out of
  // date. The array starts as zeros and holds at most 1024 values.
  target->store.assign(static_cast<size_t>(count), 0.0);
  target->count = static_cast<int>(count);
  target->data = target->store.data();
  ok(err);
}

void eprj_ProParametersFree(Eprj_ProParameters** p) {
  if (p) {
    // Drops the object together with its own strings and parameters; text made by
    // eprj_CharStrCreate is in the pool and remains.
    drop(params, *p);
    *p = nullptr;
  }
}
