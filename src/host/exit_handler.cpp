// End of a run: the exit flags, the exit handler of base slot 65 (status
// file and the session state written back), and the display-settings and
// event-source parts it can send.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "host/display_settings.h"
#include "host/run.h"
#include "host/text_files.h"
#include "vkbase/basesys.h"
#include "vkbase/files.h"
#include "vkbase/messages.h"
#include "vkbase/session.h"
#include "vkbase/text.h"
#include "vkbase/wordfile.h"
#include "vkfeat/feature_session.h"
#include "vkbase/run_outputs.h"

namespace {
bool blank(const char* text, int length) { return LENCHR(text, length) == 0; }

void write_words(const std::vector<int32_t>& w) {
  int status = 0;
  SWRITE(static_cast<int>(w.size()), w.data(), status);
}
}  // namespace

AExit& aexit() {
  static AExit a{};
  return a;
}

EvSrc& evsrc() {
  static EvSrc e;
  return e;
}

void AEXBLK() { aexit() = AExit{0, 1, 0, 0, 0}; }
void AEXREL() { aexit().relates = 1; }
void AEXCLN() {}

void EVSBD() { std::memset(&evsrc(), ' ', sizeof(EvSrc)); }

void EVSSND() {
  const EvSrc& e = evsrc();
  int32_t used = 0;
  for (int i = 0; i < EvSrc::kEntries; ++i)
    if (!blank(e.name[i], 8)) ++used;
  write_words({used});
  for (int i = 0; i < EvSrc::kEntries; ++i) {
    if (blank(e.name[i], 8)) continue;
    std::string rec;
    rec.append(e.text[i], 128);
    rec.append(e.part[i][3], 42);
    rec.append(e.part[i][4], 42);
    rec.append(e.part[i][0], 42);
    rec.append(e.part[i][1], 42);
    rec.append(e.part[i][2], 42);
    rec.append(e.code[i], 8);
    rec.append(e.name[i], 8);
    rec.append(e.tail[i], 7);
    std::vector<int32_t> w(91);
    CHRSTR(rec.data(), static_cast<int>(rec.size()), w.data());
    write_words(w);
  }
}

void DVISND() {
  const DviSys& d = dvisys();
  write_words(std::vector<int32_t>(d.words, d.words + DviSys::kWords));
  for (const auto& t : d.text) {
    std::vector<int32_t> w(33);
    CHRSTR(t, 128, w.data());  // 128 characters fill 32 words exactly
    w.resize(32);
    write_words(w);
  }
}

void AEXHND(int& status) {
  // A fatal end leaves none of what the command had begun to write.
  if (status == 3) outputs_discard();
  else outputs_kept();
  if (QIACOPEN() != 0) {
    char partner[128];
    int len = 0;
    MESWHO(partner, 128, len);
    if (f772c(partner, len < 0 ? 0 : len > 128 ? 128 : len) == "QOR") VKSRVR_DISCONNECT();
  }
  AExit& flags = aexit();
  ArgCmn& a = argcmn();
  if (flags.send_state != 0 && !a.no_host) {
    char argfile[128], statusfile[128];
    GENSFN(argfile, statusfile, a.base_name);
    SSETFIL(argfile, 128);
    int unit = 0, st = 0;
    ACREAT(unit, a.status_file, 128, st);
    if (st == 0) {
      const char* outcome = status == 2 ? "ERROR" : status == 3 ? "FATAL" : "AOK";
      char field[16];
      c2f77(outcome, field, 16);
      lun_write_line(unit, std::string_view(field, 16));
      ACLOSE(unit);
    }
    SSETFIL(argfile, 128);
    SCREAT(st);
    // The macro-language state (flag 1) is never received in these
    // programs, so its two parts are never sent.
    if (flags.display != 0) DVISND();
    if (flags.relates != 0) RELSND(st);
    if (flags.event_sources != 0) EVSSND();
    MESSND(st);
    WRKSND(st);
    CSND(st);
    PRJSND(st);
    ISPSND(st);
    LOGSND(1, st);
    CPGSND(st);
    SCLOSE();
  }
  AEXCLN();
  if (status == 3) TRACEBACK();
  int fstatus = 0;
  FEATEND(fstatus);
  // An error or fatal end also fails as a process, for callers that read
  // no status file.
  if (status != 1) EXIT(status == 3 ? 3 : 2);
}

void AEXIT() {
  AEXEND(1);
  EXIT(0);
}
