// NITF files and the RPF frames they carry: file header, image and data
// extension subheaders, mask tables, every row of the first image
// (uncompressed or JPEG-coded blocks), and the frame's rows.
#include <cstdio>
#include <cstring>
#include <vector>

#include "harness.h"
#include "image/nitf/nitf.h"

namespace {

void image_rows(nitf_file& file, nitf_image_subheader& sub) {
  // The subheader's dimensions size the buffer below, so the geometry check comes first.
  if (!nitf_geometry_ok(&sub)) return;
  const int sel[3] = {0, 1, 2};
  const int count = sub.NBANDS == 3 ? 3 : 1;
  const bool lut = sub.NBANDS == 1 && sub.bands[0].NLUTS == 3 && std::strncmp(sub.IREP, "RGB/LUT", 7) == 0;
  // Room for one row: samples times columns times bytes per sample, where a lone band with three
  // lookup tables takes three samples per pixel. Three 12-bit bands of 1024 columns need 3 * 1024
  // * 2 = 6144 bytes.
  std::vector<uint8_t> buffer(static_cast<size_t>(lut ? 3 : count) * sub.NCOLS * (sub.NBPP <= 8 ? 1 : 2));
  // A JPEG image of several blocks goes to a temporary file first and its rows are read from
  // there; one of a single block is read by nitf_read_row below.
  if (std::strncmp(sub.IC, "C3", 2) == 0 && (sub.NBPR > 1 || sub.NBPC > 1)) {
    const std::string raw = (fuzz::here() / "raw").string();
    if (nitf_jpeg_to_temp(&file, &sub, sel, count, sub.NCOLS, raw.c_str()) != 0) return;
    if (std::FILE* f = std::fopen(raw.c_str(), "rb")) {
      for (int r = 0; r < sub.NROWS; ++r)
        if (nitf_temp_read_row(f, count, r, sub.NCOLS, count, buffer) != 0) break;
      std::fclose(f);
    }
    return;
  }
  for (int r = 0; r < sub.NROWS; ++r)
    if (nitf_read_row(&file, &sub, sel, count, r, buffer) != 0) break;
  nitf_jpeg_end(&sub);
}

void frame_rows(nitf_file& file) {
  rpf_frame frame;
  if (rpf_frame_open(&file, &frame) != 0) return;
  const int sel[3] = {0, 1, 2};
  std::vector<uint8_t> buffer(3 * 1536);
  // Both reads share the buffer, 1536 pixels at three bytes each; the first failure of either ends
  // the loop.
  for (int r = 0; r < 1536; ++r)
    if (rpf_read_gray_row(file.fp, &frame, r, buffer) != 0 || rpf_read_rgb_row(file.fp, &frame, r, 3, sel, buffer) != 0)
      break;
  rpf_frame_free(&frame);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string path = fuzz::put(data, size, "in.ntf");
    nitf_file file;
    if (nitf_open(path.c_str(), "rb", &file) != 0) return;
    for (int n = 0; n < file.segments[0].count && n < 4; ++n) {
      nitf_image_subheader sub;
      if (nitf_read_image_subheader(n, &file, &sub) != 0) break;
      if (nitf_has_mask(&sub)) {
        nitf_mask_table mask;
        // The result of the read is not checked, so the table is initialised beforehand and freed
        // either way; that free takes the subheader, which is therefore released last.
        nitf_mask_table_init(&mask);
        nitf_read_mask_table(n, &file, &sub, &mask);
        nitf_mask_table_free(&sub, &mask);
      }
      if (n == 0) image_rows(file, sub);
      nitf_image_subheader_free(&sub);
    }
    frame_rows(file);
    for (int n = 0; n < file.segments[4].count && n < 4; ++n) {
      nitf_des_subheader des;
      if (nitf_read_des_subheader(n, &file, &des) != 0) break;
      nitf_des_subheader_free(&des);
    }
    nitf_close(&file);
  });
  return 0;
}
