// Usage files and command files of the command-line and line interpreters.
// The input is a container (see harness.h): the usage file first, then a
// command file. Each command line is matched against the usage table, then
// the command file is read token by token as the line interpreter reads it.
#include <cstring>
#include <string>

#include "harness.h"
#include "host/command_line.h"
#include "host/lintrp.h"
#include "vkbase/lines.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::run([&] {
    const std::string usage = fuzz::unpack(data, size);
    if (usage.empty()) return;
    const std::string commands = (fuzz::here() / "in.cmd").string();
    int status = 0;
    CLIUSG(usage.c_str(), static_cast<int>(usage.size()), status);
    if (status == 0) {
      rdline_reset();
      RDFILE(commands.c_str(), static_cast<int>(commands.size()), status);
      for (int n = 0; status == 0 && n < 1000; ++n) {
        char name[32];
        int sort = 0, nargs = 0, code = 0;
        CLINEXT(0, name, 32, sort, nargs, code, status);
        if (status == -10 || status == -20) status = 0;  // no match: the next line
      }
      rdline_reset();
    }
    CLIEND();
    USGEND();
    FILOPN(commands.c_str(), static_cast<int>(commands.size()), status);
    if (status == 0) {
      FILSWT(1);
      char text[LINTRP_LINE];
      int code = 0, length = 0, ivalue = 0;
      double rvalue = 0;
      // At the file's end the reader hands out the word END.
      for (int n = 0; code != TOKEN_EOF && n < 20000; ++n) {
        LINTRP(n == 0 || code == TOKEN_EOL ? 0 : 1, code, text, LINTRP_LINE, length, ivalue, rvalue);
        if (length == 3 && std::memcmp(text, "END", 3) == 0) break;
      }
      FILSWT(0);
      FILCLS();
    }
  });
  return 0;
}
