// Image statistics: the statistics file of a band-interleaved output and the
// first band's statistics of an image by type.
#include <cstring>
#include <string>

#include "image/bil_files.h"
#include "image/formats.h"
#include "image/image.h"
#include "image/single_image.h"
#include "image/utilities.h"
#include "vkbase/byteorder.h"
#include "vkgridio/gridio.h"

namespace {
bool ends_with(const std::string& s, const char* e) {
  const size_t n = std::strlen(e);
  return s.size() >= n && s.compare(s.size() - n, n, e) == 0;
}
}  // namespace

int img_stx_write(const img_bil_header& h, const char* path, int type) {
  if (type != IMG_BIL && type != IMG_BIP && type != IMG_BSQ) return -1;
  stx_write(path, h.stat_present, h.stat_min, h.stat_max, h.stat_mean, h.stat_std, h.stretch_low, h.stretch_high);
  return 1;
}

int img_stats_get(int type, const char* image, img_stats& out) {
  if (type == IMG_ERDAS) {
    const std::string p(image ? image : "");
    if (!ends_with(p, ".lan") && !ends_with(p, ".LAN")) return 0;
    std::string sta = p.substr(0, p.size() - 4) + ".sta";
    if (!img_exists(sta.c_str())) sta = p.substr(0, p.size() - 4) + ".STA";
    std::FILE* f = std::fopen(sta.c_str(), "rb");
    if (!f) return 0;
    uint8_t rec[1152];
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
      const bool le = std::memcmp(rec, "TRAIL74", 7) == 0;
      const bool be = std::memcmp(rec, "TRAILER", 7) == 0;
      if (!le && !be) continue;
      float v[4];
      std::memcpy(v, rec + 12, 16);
      if (be) SWR4BN(v, 4);
      if (rec[7] != 1) continue;
      out.minimum = rec[9];
      out.maximum = rec[8];
      out.mean = v[0];
      out.stdv = v[3];
    }
    std::fclose(f);
    return 1;
  }
  if (type == IMG_BIL || type == IMG_BIP || type == IMG_BSQ) {
    img_bil_header h;
    img_bil_header_init(h);
    if (stx_read(image, h.stat_present, h.stat_min, h.stat_max, h.stat_mean, h.stat_std, h.stretch_low,
                 h.stretch_high) < 0)
      return 0;
    out = {h.stat_min[1], h.stat_max[1], h.stat_mean[1], h.stat_std[1]};
    return 1;
  }
  if (type == IMG_GRID) {
    int cell_type = 0;
    double cellsize[2];
    CellLyrDescription desc{};
    const int layer = CellLyrOpen(image, "VALUE", 1, 1, &cell_type, &desc, cellsize);
    if (layer < 0) return -1;
    float mn, mx, mean, sd;
    const int r = StaGet(image, &mn, &mx, &mean, &sd);
    CellLyrClose(layer);
    if (r < 0) return -1;
    out = {mn, mx, mean, sd};
    return 1;
  }
  if ((type >= 1 && type <= 15 && type != IMG_IMAGINE) || type >= IMG_UDF_FIRST) return 0;
  // IMAGINE statistics come through the imaging toolkit's reader, not built in here.
  return -1;
}
