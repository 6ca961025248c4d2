// The IMAGINE driver entry of the image library's dispatcher (type 12).
#include "image/drivers.h"
#include "image/imagine/imagine.h"

namespace {

// Adapts the dispatcher's generic driver signatures to the imagine_ functions. The small op_
// wrappers drop arguments that IMAGINE does not use and view the generic header as an
// imagine_desc; functions whose signatures already fit go into the table directly. imagine_driver
// hands out one shared table, through which the dispatcher's calls reach the reader and the
// writer.
int op_open(img_handle& h, const char* path, int band, int mode, const char*, const char*) {
  return imagine_open(h, path, band, mode);
}
int op_open_rgb(img_handle& h, const char* path, int red, int green, int blue, int mode, const char* const*,
                const char* const*) {
  return imagine_open_rgb(h, path, red, green, blue, mode);
}
int op_create(img_handle& h, const char* path, int, int, int append) { return imagine_create(h, path, append); }
int op_header_build(int, int fill, int option, const double* world, const img_size_desc& size,
                    const img_colormap_desc*, img_header_desc& out) {
  return imagine_header_build(fill, option, world, size, out.as<imagine_desc>());
}
int op_header_write(img_handle& h, int, const img_header_desc& header, const img_colormap_desc* colormap) {
  return imagine_header_write(h, header.as<imagine_desc>(), colormap);
}
int op_header_get(int, img_header_desc& out) { return imagine_header_get(out.as<imagine_desc>()); }
int op_name_test(const char* name, char* found) { return imagine_exists(name, found); }
// Folds each result other than 1 into -1, so callers see just two outcomes.
int op_stats_get(const char* image, img_stats& out) {
  return imagine_stats(image, out.minimum, out.maximum, out.mean, out.stdv) == 1 ? 1 : -1;
}

}  // namespace

const img_driver* imagine_driver() {
  // Built on the first call and kept for the life of the program, so the returned pointer stays
  // valid and may be stored.
  static const img_driver d = [] {
    // Value-initialized first, so an operation not assigned below has a defined empty entry.
    img_driver x{};
    x.type = IMG_IMAGINE;
    x.name = "IMAGINE";
    x.open = op_open;
    x.open_rgb = op_open_rgb;
    x.create = op_create;
    x.header_build = op_header_build;
    x.header_write = op_header_write;
    x.header_get = op_header_get;
    x.header_forget = imagine_header_forget;
    x.close = imagine_close;
    x.close_rgb = imagine_close_rgb;
    x.write_close = imagine_write_close;
    x.size_get = imagine_size;
    x.georef_get = imagine_world;
    x.band_count = imagine_layer_count;
    x.file_test = imagine_is_imagine;
    x.name_test = op_name_test;
    x.stats_get = op_stats_get;
    x.band_stats_read = imagine_band_stats;
    return x;
  }();
  return &d;
}
