// The argument file: locate it (command line or the hand-off file), derive
// the status-file name, read the command's arguments by kind and receive the
// session state.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/run.h"
#include "host/text_files.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/session.h"
#include "vkbase/text.h"
#include "vkbase/wordfile.h"
#include "vkfeat/feature_session.h"
#include "vkgridio/environment.h"

namespace {
constexpr char kHandOff[] = "DEBUG_RIDIZUD";
constexpr int kTextWords = 80;                  // receiving buffer of a text argument
constexpr int kMaxTextCount = kTextWords * 4 - 1;  // 319 characters fit it

[[noreturn]] void fatal(const char* text) { FATAL(text, static_cast<int>(std::strlen(text)), -1); }
}  // namespace

bool program_help(int argc, char** argv, const char* program) {
  // qor passes the base of its argument file, which is never taken as a
  // request for help.
  if (argc != 2 || std::getenv("QOR_PID") || (std::strcmp(argv[1], "--help") != 0 && std::strcmp(argv[1], "-h") != 0))
    return false;
  std::printf("usage: qor %s COMMAND ARG...\n"
              "%s runs the one command qor starts it for; \"qor %s --help\" shows the commands and their arguments.\n",
              program, program, program);
  return true;
}

ArgCmn& argcmn() {
  static ArgCmn a = [] {
    ArgCmn x;
    std::memset(x.status_file, ' ', sizeof x.status_file);
    std::memset(x.base_name, ' ', sizeof x.base_name);
    return x;
  }();
  return a;
}

void ARGRCV() {
  ArgCmn& a = argcmn();
  int status = 0;
  AEXIST(kHandOff, static_cast<int>(sizeof kHandOff - 1), status);
  if (status != 0) {
    OSLINE(a.base_name, 128, status);
    if (status != 0) {
      a.no_host = true;
      fatal("No command line argument (ARGRCV)");
    }
  } else {
    int unit = 0;
    AOPEN(unit, kHandOff, static_cast<int>(sizeof kHandOff - 1), status);
    if (status != 0) fatal("Could not open IPC file sent from QOREXEC");
    std::string line;
    lun_read_line(unit, line);
    c2f77(line, a.base_name, 128);
    ACLOSE(unit);
    ADELET(kHandOff, static_cast<int>(sizeof kHandOff - 1), status);
  }
  char argfile[128];
  GENSFN(argfile, a.status_file, a.base_name);
  AEXIST(a.status_file, 128, status);
  if (status == 0) ADELET(a.status_file, 128, status);
  SSETFIL(argfile, 128);
  SOPEN(status);
  if (status != 0) {
    AEXIST(argfile, 128, status);
    a.no_host = status != 0;
    fatal("Cannot open argument file (ARGRCV)");
  }
}

void ARGRIN(int& value) {
  int32_t w = 0;
  int status = 0;
  SREAD(1, &w, status);
  if (status != 0) fatal("Cannot read argument (ARGRIN)");
  value = w;
}

void ARGRDB(double& value) {
  int32_t w[2] = {0, 0};
  int status = 0;
  SREAD(2, w, status);
  if (status != 0) fatal("Cannot read argument (ARGRDB)");
  value = words_get_double(w);
}

void ARGRCH(char* text, int length) {
  int32_t count = 0;
  int status = 0;
  SREAD(1, &count, status);
  // A count the 80-word buffer cannot hold is refused as a failed read.
  if (status != 0 || count < 0 || count > kMaxTextCount) fatal("Cannot read argument (ARGRCH)");
  int32_t buffer[kTextWords];
  const int words = count / 4 + 1;
  SREAD(words, buffer, status);
  if (status != 0) fatal("Cannot read argument (ARGRCH)");
  STRCH(buffer, count, text, length);
}

void ARGRGR() {
  int status = 0;
  GRDRCV(status);
  if (status != 0) fatal("Cannot read argument (ARGRGR)");
}

void ARGRRE() {
  int status = 0;
  RELRCV(status);
  AEXREL();
}

void ARGEND() {
  int status = 0, failed = 0;
  MESRCV(status);
  failed |= status;
  WRKRCV(status);
  failed |= status;
  CRCV(status);
  failed |= status;
  PRJRCV(status);
  failed |= status;
  ISPRCV(status);
  failed |= status;
  LOGRCV(1, status);
  failed |= status;
  CPGRCV(status);
  failed |= status;
  SCLOSE();
  // A part of the wrong size means the arguments and the state are out of
  // step: end the run rather than work on misread values.
  if (failed != 0) fatal("Cannot read session state (ARGEND)");
}
