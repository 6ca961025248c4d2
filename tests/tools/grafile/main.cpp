// Test driver for graphics files.
//   grafile write OUT     lines "COMMAND NI NR v..." (NI integers, then NR
//                         reals) from standard input, each recorded into a
//                         new file OUT; "window X1 Y1 X2 Y2" sets the clip
//                         window (default 0 0 1000 1000)
//   grafile dump IN       version, extent, page values, then every record
//   grafile bounds IN     extent and page values
//   grafile exists IN     the existence status
//   grafile delete IN     the delete status
//   grafile drape IN      every record; a drape image as its placement (or
//                         "marked"), box, size, colours and rows, the rows
//                         read through the drape image type
//   grafile drape-copy IN OUT   every record copied into a new file OUT,
//                         drape images through their group copy
// Exit status 0 on success, 1 on failure (with a message), 2 for a command
// line it cannot take.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/graphics_files.h"
#include "host/startup_records.h"
#include "image/drape_records.h"
#include "image/image.h"
#include "support/tool_usage.h"

namespace {
// Runs one verb on a graphics file and turns the library's status codes into messages and an exit
// status. CPINI comes before the other library calls, then main hands over to a function per verb
// or makes the single call itself. Records travel as 32-bit words, the integers first and then the
// reals as bit patterns, and print_record writes them in the layout that write_file takes in. The
// drape functions try DRPWLD before each ordinary record, because drape images and plain records
// share one stream. A writer that fails after creating its file calls discard before it reports.
const char kUsage[] =
    "usage: grafile write|dump|bounds|exists|delete|drape FILE\n"
    "       grafile drape-copy IN OUT\n"
    "  write reads \"COMMAND NI NR v...\" lines from standard input into a new FILE\n";

// Returns 1 so that a caller can report and leave in one statement. It cleans up nothing, so open
// channels and half-written files are the caller's concern.
int fail(const std::string& why) {
  std::cerr << "grafile: " << why << "\n";
  return 1;
}

int len(const std::string& s) { return static_cast<int>(s.size()); }

// A failed script leaves no file behind.
void discard(const std::string& out) {
  // The close comes before the delete. The delete status is dropped because the caller already has
  // its own failure to report.
  CPCLOS(0);
  int st = 0;
  CPDELE(out.data(), len(out), st);
}

// The line "5 2 1 10 20 1.5" gives command 5 and three words: 10, 20 and the bits of 1.5. The
// first line that cannot be read or written ends the run and removes the file.
int write_file(const std::string& out) {
  // Kept across lines: a window line changes the clip window for the records after it, until the
  // next window line.
  float window[4] = {0, 0, 1000, 1000};
  const float state[2] = {0.0f, 2.0f};
  int channel = 0, status = 0;
  CPCREA(channel, out.data(), len(out), nullptr, state, status);
  if (status != 0) return fail("cannot create " + out + " (status " + std::to_string(status) + ")");
  std::string line;
  int lineno = 0;
  while (std::getline(std::cin, line)) {
    ++lineno;
    std::istringstream in(line);
    std::string word;
    // Blank lines and lines starting with # are skipped after they were counted, so the numbers in
    // messages match the input.
    if (!(in >> word) || word[0] == '#') continue;
    bool bad = false;
    if (word == "window") {
      for (float& w : window) bad |= !(in >> w);
    } else {
      int command = 0, ni = 0, nr = 0;
      std::istringstream cw(word);
      // The tests run left to right, so the counts are judged only after they were read. With
      // 100000 as the limit for each, ni + nr stays at or below 200000 and cannot overflow.
      bad = !(cw >> command) || !(in >> ni >> nr) || ni < 0 || nr < 0 || ni > 100000 || nr > 100000;
      // A bad line gets an empty vector; the loops below test bad before they index it.
      std::vector<int32_t> data(bad ? 0 : static_cast<size_t>(ni + nr));
      for (int i = 0; !bad && i < ni; ++i) bad = !(in >> data[static_cast<size_t>(i)]);
      for (int i = 0; !bad && i < nr; ++i) {
        float f = 0;
        bad = !(in >> f);
        // The real goes in as its bit pattern, behind the ni integers. A plain conversion to
        // int32_t would turn 1.5 into 1.
        std::memcpy(&data[static_cast<size_t>(ni + i)], &f, 4);
      }
      if (!bad) {
        CPWRIT(command, ni, nr, data.data(), window, status);
        if (status != 0) {
          discard(out);
          return fail("line " + std::to_string(lineno) + ": record not written (status " + std::to_string(status) +
                      ")");
        }
      }
    }
    // A leftover word means the counts did not match the values: "5 1 0 7 8" leaves the 8. The
    // record may have been written by now, which is why the whole file is discarded.
    std::string rest;
    if (bad || (in >> rest)) {
      discard(out);
      return fail("line " + std::to_string(lineno) + ": cannot read \"" + line + "\"");
    }
  }
  CPCLOS(0);
  return 0;
}

void print_record(int command, int ni, int nr, const std::vector<int32_t>& data) {
  std::printf("%d %d %d", command, ni, nr);
  for (int i = 0; i < ni; ++i) std::printf(" %d", data[static_cast<size_t>(i)]);
  for (int i = 0; i < nr; ++i) {
    float f = 0;
    std::memcpy(&f, &data[static_cast<size_t>(ni + i)], 4);
    std::printf(" %g", f);
  }
  std::printf("\n");
}

// A graphics file open for reading; closed when the object goes.
struct ReadChannel {
  // Channel 0 stands for nothing open, and the destructor closes only numbers above it. The header
  // and state stay here for drape_copy, which passes them on to the new file.
  int channel = 0, version = 0;
  float header[CP_HEADER_REALS] = {}, state[CP_STATE_MAX] = {};
  ~ReadChannel() {
    if (channel > 0) CPCLOS(channel);
  }
  bool open(const std::string& in) {
    int status = 0;
    CPOPEN(channel, in.data(), len(in), 1, header, state, status);
    if (status != 0) {
      channel = 0;
      return false;
    }
    // Channel numbers start at 1 and the table index at 0.
    version = cpcmn().channel[channel - 1].version;
    return true;
  }
  // The next record; 1 read, 0 the end of the records, -1 damaged.
  int next(int& command, int& ni, int& nr, std::vector<int32_t>& data) {
    // The size of data is the room offered to CPREAD, so the caller must size the vector
    // beforehand; it is not grown here.
    int status = 0;
    CPREAD(channel, command, ni, nr, data.data(), static_cast<int>(data.size()), status);
    if (status != 0) return -1;
    // Both 0 and -1 count as the end here, whatever the version; dump_file is stricter about -1.
    return command == 0 || command == -1 ? 0 : 1;
  }
};

// One drape image whose placement was read: box, size, colours, rows.
bool print_drape(int channel, bool marked) {
  // Expects DRPWLD to have just read the placement from this channel. What follows is read in file
  // order: the box, then either the size and a skip to the end of the image, or the image itself.
  double box[4];
  int status = 0;
  DRPBOX(channel, box, status);
  if (status != 0) return false;
  std::printf("box %.9g %.9g %.9g %.9g\n", box[0], box[1], box[2], box[3]);
  if (marked) {
    int rows = 0, cols = 0;
    DRPSIZ(channel, rows, cols, status);
    if (status != 0) return false;
    std::printf("size %d %d\nskipped\n", rows, cols);
    return drape_skip_to_end(channel) == 1;
  }
  img_handle h;
  // The image type reads from the channel that is already open, so the name is empty and the
  // channel number takes the place where other image types get a band.
  if (img_open(h, "", IMG_DRAPE, channel, 0, nullptr, nullptr) < 0) return false;
  // The window takes first and last positions, so 10 columns become 0 to 9. If it fails, the size
  // and colours are still printed, but no rows, and the result is false.
  bool ok = img_window_set(h, IMG_DRAPE, 0, h.cols - 1, 0, h.rows - 1) >= 0;
  std::printf("size %d %d\ncolours %d\n", h.rows, h.cols, h.colormap.count);
  for (int i = 0; i < h.colormap.count; ++i)
    std::printf("colour %d %d %d %d\n", i, h.colormap.red[static_cast<size_t>(i)],
                h.colormap.green[static_cast<size_t>(i)], h.colormap.blue[static_cast<size_t>(i)]);
  for (int r = 0; ok && r < h.rows; ++r) {
    // Each call leaves one row in row32. A failure breaks out instead of returning, so that
    // img_close is still reached.
    ok = h.row_transfer(h, r) == 0;
    if (!ok) break;
    std::printf("row %d:", r);
    for (int c = 0; c < h.win_cols; ++c) std::printf(" %d", h.row32[c]);
    std::printf("\n");
  }
  img_close(h);
  return ok;
}

int drape_file(const std::string& in) {
  ReadChannel rd;
  if (!rd.open(in)) return fail("cannot open " + in);
  std::vector<int32_t> data(65536);
  // group only numbers the drape images for the messages; ordinary records do not advance it.
  for (int group = 1;; ) {
    double world[6];
    int status = 0;
    // Status 0 is a placement, 1 a marked image and -2 no drape image at this point, in which case
    // an ordinary record is read. Other values are treated as damage.
    DRPWLD(rd.channel, world, status);
    if (status == 0 || status == 1) {
      if (status == 0)
        std::printf("placement %.9g %.9g %.9g %.9g %.9g %.9g\n", world[0], world[1], world[2], world[3], world[4],
                    world[5]);
      else
        std::printf("marked\n");
      if (!print_drape(rd.channel, status == 1)) return fail("drape image " + std::to_string(group) + " of " + in + " is damaged");
      std::printf("end\n");
      ++group;
      continue;
    }
    if (status != -2) return fail("drape image " + std::to_string(group) + " of " + in + " is damaged");
    int command = 0, ni = 0, nr = 0;
    const int got = rd.next(command, ni, nr, data);
    if (got < 0) return fail("damaged record in " + in);
    if (got == 0) return 0;
    print_record(command, ni, nr, data);
  }
}

int drape_copy(const std::string& in, const std::string& out) {
  ReadChannel rd;
  if (!rd.open(in)) return fail("cannot open " + in);
  int channel = 0, status = 0;
  // The header and state of the input go into the new file, where write_file passes no header and
  // a fixed state.
  CPCREA(channel, out.data(), len(out), rd.header, rd.state, status);
  if (status != 0) return fail("cannot create " + out + " (status " + std::to_string(status) + ")");
  const float window[4] = {0, 0, 1000, 1000};
  std::vector<int32_t> data(65536);
  for (;;) {
    int position = 0;
    double world[6];
    // The position is taken before DRPWLD reads the placement, because DRPRST has to start at the
    // placement again.
    CPPOS(rd.channel, position, status);
    if (status == 0) DRPWLD(rd.channel, world, status);
    if (status == 0 || status == 1) {
      // A drape image: back to its placement, and copied whole.
      CPREW(rd.channel, position, status);
      if (status == 0) DRPRST(rd.channel, status);
      if (status != 0) {
        discard(out);
        return fail("cannot copy a drape image of " + in);
      }
      continue;
    }
    int command = 0, ni = 0, nr = 0;
    // Only -2 allows an ordinary read; other statuses become -1. The end is tested next, while
    // status is still -2, since the failure test further down would take that for an error.
    const int got = status == -2 ? rd.next(command, ni, nr, data) : -1;
    if (got == 0) break;
    if (got > 0) CPWRIT(command, ni, nr, data.data(), window, status);
    if (got < 0 || status != 0) {
      discard(out);
      return fail("cannot copy " + in);
    }
  }
  CPCLOS(0);
  return 0;
}

// The extent comes from CPBNDR by file name, before the file is opened for its records. The
// channel is a plain number here, so each way out after CPOPEN closes it by hand.
int dump_file(const std::string& in) {
  float e[4], page[2], header[CP_HEADER_REALS], state[CP_STATE_MAX];
  int channel = 0, status = 0;
  CPBNDR(in.data(), len(in), e[0], e[1], e[2], e[3], page, status);
  if (status != 0) return fail("cannot read the bounds of " + in + " (status " + std::to_string(status) + ")");
  CPOPEN(channel, in.data(), len(in), 1, header, state, status);
  if (status != 0) return fail("cannot open " + in + " (status " + std::to_string(status) + ")");
  int version = cpcmn().channel[channel - 1].version;
  std::printf("version %d\nextent %g %g %g %g\npage %g %g\n", version, e[0], e[1], e[2], e[3], page[0], page[1]);
  std::vector<int32_t> data(65536);
  for (;;) {
    int command = 0, ni = 0, nr = 0;
    CPREAD(channel, command, ni, nr, data.data(), static_cast<int>(data.size()), status);
    if (status != 0) {
      CPCLOS(channel);
      return fail("damaged record in " + in);
    }
    // Command 0 is the end marker. Running out of records (-1) is a normal end only for version 1;
    // other versions must have the marker.
    if (command == 0 || (command == -1 && version == 1)) break;
    if (command == -1) {
      CPCLOS(channel);
      return fail(in + " ends without its end marker");
    }
    print_record(command, ni, nr, data);
  }
  CPCLOS(channel);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  CPINI();
  if (argc == 4 && std::string(argv[1]) == "drape-copy") return drape_copy(argv[2], argv[3]);
  if (argc != 3) tool_usage::bad_line("grafile", "", kUsage);
  std::string verb = argv[1], file = argv[2];
  if (verb == "drape") return drape_file(file);
  if (verb == "write") return write_file(file);
  if (verb == "dump") return dump_file(file);
  int status = 0;
  if (verb == "bounds") {
    float e[4], page[2];
    CPBNDR(file.data(), len(file), e[0], e[1], e[2], e[3], page, status);
    if (status != 0) return fail("cannot read the bounds of " + file + " (status " + std::to_string(status) + ")");
    std::printf("extent %g %g %g %g\npage %g %g\n", e[0], e[1], e[2], e[3], page[0], page[1]);
    return 0;
  }
  if (verb == "exists") CPEXIS(file.data(), len(file), status);
  else if (verb == "delete") CPDELE(file.data(), len(file), status);
  else tool_usage::bad_line("grafile", "unknown verb " + verb, kUsage);
  // The status is printed on failure too, so a caller can read the code as well as the exit
  // status.
  std::printf("status %d\n", status);
  return status == 0 ? 0 : 1;
}
