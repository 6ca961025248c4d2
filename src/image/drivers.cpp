// The table of format drivers by image type code. Each format lives in its
// own files and exports one img_driver; a type without an entry here is
// refused by every dispatcher until its driver is added.
#include "image/drivers.h"
#include "image/drape_records.h"
#include "image/grid/grid_image.h"
#include "image/rowaccess.h"

#include <vector>

namespace {
std::vector<const img_driver*> make_table() {
  std::vector<const img_driver*> t;
  for (const img_driver* d : {
           rlc_driver(),
           sunraster_driver(),
           erdas_driver(),
           grass_driver(),
           std_driver(IMG_BIL),
           std_driver(IMG_BIP),
           std_driver(IMG_BSQ),
           bmp_driver(),
           jfif_driver(),
           tiff_driver(),
           udf_driver(),
           imagine_driver(),
           grid_driver(),
           adrg_driver(),
           svf_driver(),
           lattice_driver(),
           drape_driver(),
       })
    if (d) t.push_back(d);
  return t;
}
}  // namespace

const std::vector<const img_driver*>& img_drivers() {
  static const std::vector<const img_driver*> table = make_table();
  return table;
}

const img_driver* img_driver_for(int type) {
  if (type <= 0 || (type > IMG_JFIF && type != IMG_DRAPE && type < IMG_UDF_FIRST)) return nullptr;
  if (type >= IMG_UDF_FIRST) return udf_driver_of(type);
  for (const img_driver* d : img_drivers())
    if (d->type == type) return d;
  return nullptr;
}

int img_one_band(const char*, int& bands) {
  bands = 1;
  return 1;
}

namespace {
// The table-driven formats (CIB, CADRG, NITF), read-only: the write slots
// stay empty. Identification tries them in this order.
img_udf_driver g_udf_table[3] = {
    {1000, cib_identify, cib_open, cib_close, cib_read_row, nullptr, nullptr, "CIB", ".CIB"},
    {1001, cadrg_identify, cadrg_open, cadrg_close, cadrg_read_row, nullptr, nullptr, "CADRG", "."},
    {1002, nitf_identify, nitf_udf_open, nitf_udf_close, nitf_udf_read_row, nullptr, nullptr, "NITF", ".ntf"},
};
}  // namespace

img_udf_driver* img_udf_driver_for(int type) {
  for (auto& d : g_udf_table)
    if (d.type == type) return &d;
  return nullptr;
}

img_udf_driver* img_udf_driver_at(int position) {
  if (position < 0 || position > 2) return nullptr;
  return &g_udf_table[position];
}
