// Command files of the line interpreter: the open file, its unit and name,
// and the switch that makes LINTRP read from it.
#include <cstring>
#include <string>

#include "host/lintrp.h"
#include "host/text_files.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"

namespace {
struct CommandFile {
  int open = 0;
  int unit = 0;
  char name[128];
  int read_from_file = 0;
};
CommandFile& cmdfile() {
  static CommandFile f = [] {
    CommandFile c;
    std::memset(c.name, ' ', sizeof c.name);
    return c;
  }();
  return f;
}
}  // namespace

void FILOPN(const char* name, int length, int& status) {
  FILCLS();
  CommandFile& f = cmdfile();
  int unit = 0;
  AOPEN(unit, name, length, status);
  if (status != 0) {
    nonftlC("Unable to open command file.", 0);
    status = -1;
    return;
  }
  f.unit = unit;
  f.open = 1;
  c2f77(f772c(name, length), f.name, 128);
}

void FILCLS() {
  CommandFile& f = cmdfile();
  if (f.open) ACLOSE(f.unit);
  f.open = 0;
  f.unit = 0;
}

void FILOFF() {
  cmdfile().open = 0;
  cmdfile().read_from_file = 0;
}

void FILFGT() {
  cmdfile().unit = 0;
  cmdfile().open = 0;
}

void FILSWT(const int& on) { cmdfile().read_from_file = on; }

void FILINQ(int& on, char* name, int length) {
  CommandFile& f = cmdfile();
  f.read_from_file = f.open;
  on = f.read_from_file;
  c2f77(std::string_view(f.name, sizeof f.name), name, length);
}

void FILRD(char* buffer, int length, int& status) {
  std::string line;
  const int r = lun_read_line(cmdfile().unit, line);
  if (r < 0) {
    status = 1;
    return;
  }
  status = 0;
  if (r == 1) {
    // End of the command file: the word END ends the reader's language.
    c2f77("END", buffer, length);
    nonftlC("Unexpected End-Of-File Encountered while reading INPUT file.", 0);
    return;
  }
  c2f77(line, buffer, length);
}
