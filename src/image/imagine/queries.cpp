// Questions about an IMAGINE file answered through the imaging toolkit
// without a handle: size, layer count, map position, identification,
// statistics, compression, colour table and depth.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "elib/elib.h"
#include "image/bil/bil_files.h"
#include "image/imagine/imagine.h"
#include "image/utilities.h"
#include "vkbase/messages.h"

namespace {

// The layer names of a file, released when it goes.
struct Names {
  // Null stands for every failure: no toolkit, a null path or an error report. Callers therefore
  // need one test, ok().
  Eimg_LayerNameStack* stack = nullptr;
  // Asking for the toolkit starts it on first use, so a query may be the first toolkit call of the
  // program.
  explicit Names(const char* path) {
    Eint_InitToolkitData* t = img_imagine_toolkit();
    if (!t || !path) return;
    Eerr_ErrorReport* err = nullptr;
    stack = eimg_LayerGetNames(path, t, &err);
    if (err) stack = nullptr;
  }
  ~Names() {
    if (stack) eimg_LayerNameStackDelete(stack);
  }
  // A copy would make two destructors delete the same stack.
  Names(const Names&) = delete;
  Names& operator=(const Names&) = delete;
  bool ok() const { return stack != nullptr; }
  int count() const { return stack ? stack->count : 0; }
  // Needs ok() and 0 <= i < count(), neither of which is checked here. The text lives in the
  // stack, so the Names object must outlast its use.
  const char* name(int i) const { return stack->strings[static_cast<size_t>(i)]; }
};

// An open layer, closed when it goes.
struct Layer {
  Eimg_Layer* layer = nullptr;
  // The option list after err is variadic and ends with 0; the two calls differ just in asking for
  // statistics.
  Layer(const char* name, bool compute_stats) {
    Eerr_ErrorReport* err = nullptr;
    if (compute_stats)
      layer = eimg_LayerOpen(name, img_imagine_toolkit(), &err, EIMG_LAYER_OPTION_COMPUTE_STATS, 0);
    else
      layer = eimg_LayerOpen(name, img_imagine_toolkit(), &err, 0);
    if (err) layer = nullptr;
  }
  ~Layer() {
    if (layer) {
      // A destructor has no way to report a failed close, so the error is dropped.
      Eerr_ErrorReport* err = nullptr;
      eimg_LayerClose(layer, &err);
    }
  }
  Layer(const Layer&) = delete;
  Layer& operator=(const Layer&) = delete;
};

// Statistics of one layer: opened asking for them, opened again and read.
bool layer_stats(const char* name, Esta_Statistics& out) {
  // Held by pointer so that this handle can be closed in mid-function, while `again` stays open
  // until the return.
  auto first = std::make_unique<Layer>(name, true);
  if (!first->layer) return false;
  // Opened again before the first handle goes, so that statistics computed
  // on request are kept with the file.
  Layer again(name, true);
  first.reset();
  if (!again.layer) return false;
  Eerr_ErrorReport* err = nullptr;
  return eimg_StatisticsRead(again.layer, &out, &err) && !err;
}

// The tests run in this order: toolkit, file on disk, then the toolkit's own look at the file. The
// type it fills in is not used; a return of 0 is what counts.
bool is_imagine(const std::string& path) {
  int type = 0;
  return img_imagine_toolkit() && img_exists(path.c_str()) && eimg_FileType(path.c_str(), &type) == 0;
}

}  // namespace

// The first layer speaks for the whole file. rows and cols are written on success alone.
int imagine_size(const char* path, int& rows, int& cols) {
  Names names(path);
  if (!names.ok() || names.count() < 1) {
    img_inform("Could not get layer name from the file name");
    return -1;
  }
  Layer l(names.name(0), false);
  if (!l.layer) {
    img_inform("Could not open the image layer");
    return -1;
  }
  rows = l.layer->height;
  cols = l.layer->width;
  return 1;
}

// A file with no layers is a valid answer of 0 here, whereas the queries that open a layer need at
// least one.
int imagine_layer_count(const char* path, int& n) {
  Names names(path);
  if (!names.ok()) {
    img_inform("Could not get layer name from the file name\n");
    return -1;
  }
  n = names.count();
  return 1;
}

int imagine_world(const char* path, double* world) {
  Names names(path);
  if (!names.ok() || names.count() < 1) {
    img_inform("Could not get layer name from the file name");
    return -1;
  }
  Layer l(names.name(0), false);
  if (!l.layer) {
    meschrC(names.name(0), -1);
    img_inform("Could not open layer %1%");
    return -1;
  }
  Eerr_ErrorReport* err = nullptr;
  Eprj_MapInfo* info = eimg_MapInfoRead(l.layer, nullptr, &err);
  if (!info || err) return -1;
  // Six values: cell width, two zero rotation terms, negative cell height, then the centre (not
  // the corner) of the upper-left pixel. Rows run south, hence the sign: cells of 30 by 30 give
  // 30, 0, 0, -30. imagine_header_build reads the same layout back.
  world[0] = info->pixelSize->width;
  world[1] = 0.0;
  world[2] = 0.0;
  world[3] = -info->pixelSize->height;
  world[4] = info->upperLeftCenter->x;
  world[5] = info->upperLeftCenter->y;
  eprj_MapInfoFree(&info);
  return 1;
}

// The first name found on disk decides: if base.img exists but is not an IMAGINE file, the answer
// is 0 and base.IMG is not tried.
int imagine_exists(const char* base, char* full) {
  if (full) full[0] = '\0';
  if (!base) return 0;
  for (const char* ext : {".img", ".IMG"}) {
    const std::string p = std::string(base) + ext;
    if (!img_exists(p.c_str())) continue;
    // At most 255 characters plus the terminator are copied, so `full` needs room for 256 bytes.
    if (!is_imagine(p) || p.size() > 255) return 0;
    if (full) std::memcpy(full, p.c_str(), p.size() + 1);
    return 1;
  }
  return 0;
}

// The null test comes first because is_imagine takes a std::string, which cannot be built from
// null.
int imagine_is_imagine(const char* path) { return path && is_imagine(path) ? 1 : 0; }

int imagine_stats(const char* path, float& minimum, float& maximum, float& mean, float& stdv) {
  Names names(path);
  if (!names.ok() || names.count() < 1) return -1;
  Esta_Statistics s;
  if (!layer_stats(names.name(0), s)) return -1;
  minimum = static_cast<float>(s.minimum);
  maximum = static_cast<float>(s.maximum);
  mean = static_cast<float>(s.mean);
  stdv = static_cast<float>(s.stddev);
  return 1;
}

// Results are stored by band number from 1, so index 0 is left alone and 10 is the highest
// written; a file of 12 layers reports its first ten. A failure at a later layer returns -1 with
// the earlier bands already filled in.
int imagine_band_stats(const char* path, img_band_stats& out) {
  Names names(path);
  if (!names.ok() || names.count() < 1) return -1;
  const int n = std::min(names.count(), 10);
  for (int i = 0; i < n; ++i) {
    Esta_Statistics s;
    if (!layer_stats(names.name(i), s)) return -1;
    const int band = i + 1;
    out.present[band] = 1;
    out.minimum[band] = static_cast<float>(s.minimum);
    out.maximum[band] = static_cast<float>(s.maximum);
    out.mean[band] = static_cast<float>(s.mean);
    out.stdv[band] = static_cast<float>(s.stddev);
  }
  return 1;
}

// 0 means either not compressed or not readable. The caller's buffer needs 11 bytes for the name
// and its terminator.
int imagine_compression(const char* path, char* name) {
  if (name) name[0] = '\0';
  Names names(path);
  if (!names.ok() || names.count() < 1) return 0;
  Layer l(names.name(0), false);
  if (!l.layer || !l.layer->compressed) return 0;
  if (name) std::strcpy(name, "RUN LENGTH");
  return 1;
}

int imagine_has_colors(const char* path) {
  Names names(path);
  if (!names.ok() || names.count() < 1) return 0;
  Layer l(names.name(0), false);
  if (!l.layer) return 0;
  Eerr_ErrorReport* err = nullptr;
  Esta_ColorTable* t = eimg_ColorTableRead(l.layer, nullptr, 0, 0, -1, &err);
  // Decided before the delete below, which ends the table and may set err itself.
  const bool has = t && !err && t->numrows > 0;
  if (t) esta_ColorTableDelete(t, &err);
  return has ? 1 : 0;
}

int imagine_depth(const char* path, int& bits) {
  Names names(path);
  if (!names.ok() || names.count() < 1) return -1;
  Layer l(names.name(0), false);
  if (!l.layer) return -1;
  // Bits per sample, indexed by the toolkit's pixel type code: code 5 gives 16, code 10 gives 64.
  // A code outside 0 to 10 sets bits to -1 and fails.
  static const int kBits[] = {1, 2, 4, 8, 8, 16, 16, 32, 32, 32, 64};
  const int t = l.layer->pixelType;
  bits = t >= 0 && t <= 10 ? kBits[t] : -1;
  return bits < 0 ? -1 : 1;
}
