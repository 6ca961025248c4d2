// Drape images in graphics files. The input is a graphics file: every
// record is read; each drape image is read through the drape image type
// (placement, box, size, colours, every row, close) and, in a second pass,
// copied group by group into a new graphics file.
#include <cstring>
#include <string>
#include <vector>

#include "harness.h"
#include "host/graphics_files.h"
#include "host/startup_records.h"
#include "image/drape_records.h"
#include "image/image.h"

namespace {

// Walks the records of `in`; `group` handles a drape image whose placement
// stands next (the channel is back at it), false stops the walk.
template <class Group>
void walk(const std::string& in, Group group) {
  float header[CP_HEADER_REALS], state[CP_STATE_MAX];
  int channel = 0, status = 0;
  CPOPEN(channel, in.data(), int(in.size()), 1, header, state, status);
  if (status != 0) return;
  std::vector<int32_t> data(65536);
  for (int guard = 0; guard < 100000; ++guard) {
    int position = 0;
    double world[6];
    CPPOS(channel, position, status);
    if (status != 0) break;
    DRPWLD(channel, world, status);
    if (status == 0 || status == 1) {
      CPREW(channel, position, status);
      if (status != 0 || !group(channel)) break;
      continue;
    }
    if (status != -2) break;
    int command = 0, ni = 0, nr = 0;
    CPREAD(channel, command, ni, nr, data.data(), int(data.size()), status);
    if (status != 0 || command <= 0) break;
  }
  CPCLOS(channel);
}

bool read_group(int channel) {
  double world[6], box[4];
  int status = 0;
  DRPWLD(channel, world, status);
  if (status != 0 && status != 1) return false;
  const bool marked = status == 1;
  DRPBOX(channel, box, status);
  if (status != 0) return false;
  if (marked) return drape_skip_to_end(channel) == 1;
  img_handle h;
  if (img_open(h, "", IMG_DRAPE, channel, 0, nullptr, nullptr) < 0) return false;
  bool ok = img_window_set(h, IMG_DRAPE, 0, h.cols - 1, 0, h.rows - 1) >= 0;
  for (int r = 0; ok && r < h.rows; ++r) ok = h.row_transfer(h, r) == 0;
  img_close(h);
  return ok;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    CPINI();
    const std::string in = fuzz::put(data, size, "in.gra");
    walk(in, read_group);
    const std::string out = (fuzz::here() / "out.gra").string();
    const float state[2] = {0, 2};
    int channel = 0, status = 0;
    CPCREA(channel, out.data(), int(out.size()), nullptr, state, status);
    if (status != 0) return;
    walk(in, [](int ch) {
      int st = 0;
      DRPRST(ch, st);
      return st == 0;
    });
    CPCLOS(0);
  });
  return 0;
}
