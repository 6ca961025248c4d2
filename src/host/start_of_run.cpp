// Start of a run: resource link, base-library start, call-table
// registrations, the release check, the start-up initialisers, the process
// error mode and the start of feature access.
#include <cstdlib>
#include <cstring>

#include "host/command_line.h"
#include "host/display_settings.h"
#include "host/run.h"
#include "host/startup_records.h"
#include "vkbase/basesys.h"
#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/feature_session.h"
#include "vkqorres/resources.h"
#include "win32/error_mode.h"

namespace {
// Stop at once with a stop text: no exit handler, no status file.
[[noreturn]] void stop(const char* text) {
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", text);
  std::fflush(stderr);
  std::_Exit(1);
}

void release_check() {
  char libraries[64], program[64];
  int status = 0;
  ALMINF(12, 0, libraries, 64, status);
  PRGREL(program, 64);
  if (std::memcmp(libraries, program, 64) == 0) return;
  TTINIT();
  char line[160];
  std::string text = std::string("Program expects libraries for \"") + f772c(program, 64) +
                     "\" version of QOR,";
  c2f77(text, line, 160);
  TTWLIN(line, 160, LENCHR(line, 160));
  text = std::string("The dynamic libraries found are for the \"") + f772c(libraries, 64) +
         "\" version of QOR.";
  c2f77(text, line, 160);
  TTWLIN(line, 160, LENCHR(line, 160));
  TTEND();
  stop("Exit!");
}
}  // namespace

void PRGREL(char* text, int length) { c2f77("7.1.2", text, length); }

RunRegistrations& run_registrations() {
  static RunRegistrations r;
  return r;
}

void set_error_mode() {
  // Read straight from the process environment, compared exactly.
  const char* debug = std::getenv("QOR_DEBUG");
  if (debug && std::strcmp(debug, "ON") == 0) {
    SetErrorMode(0);
    DebugBreak();
  } else {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
  }
}

void AENTER() {
  int status = 0;
  VK_DLL_LINK();
  BASEINIT(status);
  // The call-slot registrations: the exit handler, the command line, the
  // selection call-backs and the database layer.
  const RunRegistrations& regs = run_registrations();
  if (regs.REGCBK) regs.REGCBK(status);
  if (regs.REGDBI) regs.REGDBI();
  release_check();
  AEXBLK();
  DVIBD();
  MIXINT();
  SECBD();
  EINBD();
  EPTBD();
  EVTBD();
  ECVBD();
  EVSBD();
  set_error_mode();
  CPINI();
  FEATINIT(status);
}
