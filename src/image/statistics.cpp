// Image statistics: the statistics file of a band-interleaved output and the
// first band's statistics of an image by type.
#include <cstring>
#include <string>

#include "image/formats.h"
#include "image/georef.h"
#include "image/image.h"
#include "image/single_image.h"
#include "image/utilities.h"
#include "vkbase/byteorder.h"
#include "vkgridio/gridio.h"

namespace {
// Finds the first band's minimum, maximum, mean and standard deviation of an image, and carries
// the statistics of an input over to an output. ERDAS inputs are read from the .sta file beside
// the .lan file, as records of 1152 bytes; grids go through the grid library, and the other
// formats through their drivers. A copy collects the values by band number in img_band_stats and
// passes them to the output's driver, except from ERDAS to ERDAS, where records are written
// directly.
bool ends_with(const std::string& s, const char* e) {
  const size_t n = std::strlen(e);
  return s.size() >= n && s.compare(s.size() - n, n, e) == 0;
}
// The statistics file of an output whose format keeps one (BIL, BIP, BSQ).
void band_stats_write(const char* output, int output_type, const img_band_stats& s) {
  const img_driver* d = img_driver_for(output_type);
  if (d && d->band_stats_write) d->band_stats_write(output, s);
}
}  // namespace

int img_stats_get(int type, const char* image, img_stats& out) {
  if (type == IMG_ERDAS) {
    const std::string p(image ? image : "");
    if (!ends_with(p, ".lan") && !ends_with(p, ".LAN")) return 0;
    std::string sta = p.substr(0, p.size() - 4) + ".sta";
    if (!img_exists(sta.c_str())) sta = p.substr(0, p.size() - 4) + ".STA";
    std::FILE* f = std::fopen(sta.c_str(), "rb");
    if (!f) return 0;
    uint8_t rec[1152];
    // A short record at the end stops the loop. There is no early exit, so if several records
    // describe band 1 the last one counts.
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
      const bool le = std::memcmp(rec, "TRAIL74", 7) == 0;
      const bool be = std::memcmp(rec, "TRAILER", 7) == 0;
      if (!le && !be) continue;
      float v[4];
      // Four floats start at byte 12, the mean first and the deviation fourth; copying them out
      // avoids a misaligned read.
      std::memcpy(v, rec + 12, 16);
      if (be) SWR4BN(v, 4);
      // Byte 7 holds the band number.
      if (rec[7] != 1) continue;
      out.minimum = rec[9];
      out.maximum = rec[8];
      out.mean = v[0];
      out.stdv = v[3];
    }
    std::fclose(f);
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
    // Closed before the result is tested, so that both outcomes release the layer.
    CellLyrClose(layer);
    if (r < 0) return -1;
    out = {mn, mx, mean, sd};
    return 1;
  }
  // BIL, BIP, BSQ and IMAGINE: the format's own statistics.
  if (type == IMG_BIL || type == IMG_BIP || type == IMG_BSQ || type == IMG_IMAGINE) {
    const img_driver* d = img_driver_for(type);
    return d && d->stats_get ? d->stats_get(image, out) : -1;
  }
  // Known types without statistics answer 0; a number outside the known ranges is an error.
  if ((type >= 1 && type <= 15) || type >= IMG_UDF_FIRST) return 0;
  return -1;
}

int img_stats_copy(const char* input, const char* output, int output_type) {
  char found[256];
  int type = -1;
  if (img_identify(input, found, type) < 0) return 0;
  const std::string in(found);
  if (type == IMG_ERDAS) {
    // An ERDAS image under another name has no statistics file to look for, which counts as
    // nothing to do.
    if (!ends_with(in, ".lan") && !ends_with(in, ".LAN")) return 1;
    const std::string stem = in.substr(0, in.size() - 4);
    std::string sta = stem + ".sta";
    if (!img_exists(sta.c_str())) sta = stem + ".STA";
    std::FILE* f = std::fopen(sta.c_str(), "rb");
    if (!f) return 0;
    uint8_t rec[1152];
    if (output_type == IMG_ERDAS) {
      const std::string out(output ? output : "");
      // The last four characters give way to the new ending: out.lan becomes out.sta.
      const std::string target = (out.size() >= 4 ? out.substr(0, out.size() - 4) : std::string()) + ".sta";
      std::FILE* o = std::fopen(target.c_str(), "wb");
      if (!o) {
        std::fclose(f);
        return 0;
      }
      bool ok = true;
      // Records the converter does not accept are left out; the first failed write ends the copy.
      while (ok && std::fread(rec, 1, sizeof rec, f) == sizeof rec)
        if (erdas_sta_record_convert(rec) == 0) ok = std::fwrite(rec, 1, sizeof rec, o) == sizeof rec;
      std::fclose(o);
      std::fclose(f);
      return ok ? 1 : 0;
    }
    img_band_stats s;
    while (std::fread(rec, 1, sizeof rec, f) == sizeof rec) {
      if (erdas_sta_record_convert(rec) < 0) continue;
      const int band = rec[7];
      // The band number indexes the arrays below, so only 1 to 10 may pass.
      if (band < 1 || band > 10) continue;
      float v[4];
      std::memcpy(v, rec + 12, 16);
      s.present[band] = 1;
      s.minimum[band] = rec[9];
      s.maximum[band] = rec[8];
      s.mean[band] = v[0];
      s.stdv[band] = v[3];
    }
    std::fclose(f);
    band_stats_write(output, output_type, s);
    return 1;
  }
  // BIL, BIP, BSQ and IMAGINE inputs: each band's statistics as the format keeps them.
  if (type == IMG_BIL || type == IMG_BIP || type == IMG_BSQ || type == IMG_IMAGINE) {
    const img_driver* d = img_driver_for(type);
    img_band_stats s;
    if (!d || !d->band_stats_read || d->band_stats_read(in.c_str(), s) < 0) return 0;
    band_stats_write(output, output_type, s);
    return 1;
  }
  return 0;
}
