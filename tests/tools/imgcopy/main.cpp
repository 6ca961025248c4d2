// imgcopy IN OUT TYPE [--band N]: copy an image through the single-image
// interface: identify IN, read all its bands (or band N), write OUT of type
// code TYPE and OUT's world file from IN's. Tests use it to read images of
// every type and to make SVF and lattice files.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "image/georef.h"
#include "image/image.h"
#include "image/single_image.h"
#include "support/tool_usage.h"

namespace {

int fail(const std::string& message, const char* out = nullptr) {
  std::fprintf(stderr, "imgcopy: %s\n", message.c_str());
  img_close_rw('w');
  img_close_rw('r');
  if (out) std::remove(out);
  return 1;
}

// Lattice geometry and range for an output lattice: the input lattice's
// own, or the world's with levels kept as values (range 0 .. 4095).
void lattice_seed(int in_type, const double* world, int rows, img_header_desc& header) {
  img_header_desc in{};
  if (in_type == IMG_LATTICE && img_header_get(IMG_LATTICE, in, nullptr) == 0) {
    header = in;
    return;
  }
  float* f = reinterpret_cast<float*>(header.bytes + 8);
  f[0] = static_cast<float>(world[4]);
  f[1] = static_cast<float>(world[5] + (rows - 1) * world[3]);
  f[2] = static_cast<float>(world[0]);
  f[3] = static_cast<float>(-world[3]);
  f[4] = 0.0f;
  f[5] = 4095.0f;
}

}  // namespace

int main(int argc, char** argv) {
  const char* const usage =
      "usage: imgcopy IN OUT TYPE [--band N]\n"
      "  copies IN (any readable image, all bands or band N) to OUT of type code TYPE\n";
  tool_usage::help(argc, argv, usage);
  if (argc != 4 && !(argc == 6 && std::strcmp(argv[4], "--band") == 0)) tool_usage::bad_line("imgcopy", "", usage);
  const char* out = argv[2];
  char* end = nullptr;
  const long out_type = std::strtol(argv[3], &end, 10);
  if (*end != '\0' || out_type <= 0) tool_usage::bad_line("imgcopy", std::string("bad output type ") + argv[3], usage);
  long band = 0;
  if (argc == 6) {
    band = std::strtol(argv[5], &end, 10);
    if (*end != '\0' || band < 1) tool_usage::bad_line("imgcopy", std::string("bad band ") + argv[5], usage);
  }
  char found[1024] = {};
  int in_type = 0;
  if (img_identify(argv[1], found, in_type) < 0) return fail(std::string("cannot identify ") + argv[1]);
  // The world is asked before the open: some formats answer it by opening
  // the file themselves.
  double world[6];
  const bool own_world = img_world_get(in_type, found, world) >= 0;
  if (img_open_rw(found, 'r', in_type, static_cast<int>(band)) < 0) return fail(std::string("cannot open ") + found);
  const int rows = img_rows(), cols = img_cols();
  // An image without a transformation of its own gets the default one.
  if (!own_world) img_world_default(rows, cols, world);
  const int bands = band == 0 ? img_bands() : 1;
  img_size_desc size;
  size.bits = img_depth() > 16 ? 32 : img_depth();
  size.rows = rows;
  size.cols = cols;
  size.bands = bands;
  size.value_signed = img_signed() == 1 ? 1 : 0;
  size.max_value = (1 << std::min(size.bits, 30)) - 1;
  img_header_desc header{};
  if (out_type == IMG_LATTICE) lattice_seed(in_type, world, rows, header);
  if (img_header_build(static_cast<int>(out_type), 1, 0, world, size, nullptr, header) < 0)
    return fail("cannot build the output header");
  if (img_open_rw(out, 'w', static_cast<int>(out_type), bands == 1 ? 1 : 0) < 0)
    return fail(std::string("cannot create ") + out, out);
  if (img_header_write(static_cast<int>(out_type), header, nullptr) < 0)
    return fail("cannot write the output header", out);
  // The output type says in which order its rows arrive (bottom-up for
  // BMP). Rows are read top down, as every reader can, and kept whole when
  // the output takes them in another order.
  int first_in = 0, in_bound = 0, in_step = 1, first_out = 0, out_count = 0, out_step = 1;
  img_row_order(0, static_cast<int>(out_type), rows, first_in, in_bound, in_step, first_out, out_count, out_step);
  const size_t row_size = static_cast<size_t>(cols) * static_cast<size_t>(bands);
  const bool forward = first_in == 0 && in_step == 1;
  std::vector<int32_t> values;
  try {
    values.assign(row_size * (forward ? 1 : static_cast<size_t>(rows)), 0);
  } catch (const std::bad_alloc&) {
    return fail("not enough memory for the image", out);
  }
  auto row_at = [&](int r) { return values.data() + (forward ? 0 : static_cast<size_t>(r) * row_size); };
  if (!forward)
    for (int r = 0; r < rows; ++r)
      if (img_read_row(r, row_at(r), static_cast<int>(row_size)) < 0)
        return fail("cannot read row " + std::to_string(r), out);
  for (int r = 0; r < rows; ++r) {
    const int in_row = first_in + r * in_step;
    if (forward && img_read_row(in_row, row_at(in_row), static_cast<int>(row_size)) < 0)
      return fail("cannot read row " + std::to_string(in_row), out);
    if (img_write_row(r, row_at(in_row), static_cast<int>(row_size)) < 0)
      return fail("cannot write row " + std::to_string(r), out);
  }
  if (img_close_rw('w') < 0) return fail("cannot close the output", out);
  img_close_rw('r');
  if (img_world_write(static_cast<int>(out_type), out, world) < 0) return fail("cannot write the world file", out);
  return 0;
}
