// Test driver for graphics files.
//   grafile write OUT     lines "COMMAND NI NR v..." (NI integers, then NR
//                         reals) from standard input, each recorded into a
//                         new file OUT; "window X1 Y1 X2 Y2" sets the clip
//                         window (default 0 0 1000 1000)
//   grafile dump IN       version, extent, page values, then every record
//   grafile bounds IN     extent and page values
//   grafile exists IN     the existence status
//   grafile delete IN     the delete status
// Exit status 0 on success, 1 on failure (with a message).
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "host/graphics_files.h"
#include "host/startup_records.h"

namespace {
int fail(const std::string& why) {
  std::cerr << "grafile: " << why << "\n";
  return 1;
}

int len(const std::string& s) { return static_cast<int>(s.size()); }

// A failed script leaves no file behind.
void discard(const std::string& out) {
  CPCLOS(0);
  int st = 0;
  CPDELE(out.data(), len(out), st);
}

int write_file(const std::string& out) {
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
    if (!(in >> word) || word[0] == '#') continue;
    bool bad = false;
    if (word == "window") {
      for (float& w : window) bad |= !(in >> w);
    } else {
      int command = 0, ni = 0, nr = 0;
      std::istringstream cw(word);
      bad = !(cw >> command) || !(in >> ni >> nr) || ni < 0 || nr < 0 || ni > 100000 || nr > 100000;
      std::vector<int32_t> data(bad ? 0 : static_cast<size_t>(ni + nr));
      for (int i = 0; !bad && i < ni; ++i) bad = !(in >> data[static_cast<size_t>(i)]);
      for (int i = 0; !bad && i < nr; ++i) {
        float f = 0;
        bad = !(in >> f);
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
    std::string rest;
    if (bad || (in >> rest)) {
      discard(out);
      return fail("line " + std::to_string(lineno) + ": cannot read \"" + line + "\"");
    }
  }
  CPCLOS(0);
  return 0;
}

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
    if (command == 0 || (command == -1 && version == 1)) break;
    if (command == -1) {
      CPCLOS(channel);
      return fail(in + " ends without its end marker");
    }
    std::printf("%d %d %d", command, ni, nr);
    for (int i = 0; i < ni; ++i) std::printf(" %d", data[static_cast<size_t>(i)]);
    for (int i = 0; i < nr; ++i) {
      float f = 0;
      std::memcpy(&f, &data[static_cast<size_t>(ni + i)], 4);
      std::printf(" %g", f);
    }
    std::printf("\n");
  }
  CPCLOS(channel);
  return 0;
}
}  // namespace

int main(int argc, char** argv) {
  CPINI();
  if (argc != 3) return fail("usage: grafile write|dump|bounds|exists|delete FILE");
  std::string verb = argv[1], file = argv[2];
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
  else return fail("unknown verb " + verb);
  std::printf("status %d\n", status);
  return status == 0 ? 0 : 1;
}
