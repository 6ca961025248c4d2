// Command files of the line interpreter: the open file, its unit and name,
// and the switch that makes LINTRP read from it.
#include <cstring>

#include "host/lintrp.h"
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
  (void)buffer;
  (void)length;
  status = 1;
}
