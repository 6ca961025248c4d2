// Start and end of a run: the start routine with its registrations and
// release check, the argument file and session state, the exit handler.
#pragma once
#include "host/call_slot.h"

// ---- start of a run
void AENTER();
// The program's release "7.1.2" into a field, blank-padded.
void PRGREL(char* text, int length);
// The registrations into the outside libraries' call slots that the start
// of a run makes after the base library starts, in this order; filled at
// program start from above (a slot left empty is skipped).
struct RunRegistrations {
  CALL_SLOT(RunRegistrations, REGCBK, void(int& status));
  CALL_SLOT(RunRegistrations, REGDBI, void());
};
RunRegistrations& run_registrations();
// Quiet error mode, or the debug break when QOR_DEBUG is exactly "ON".
void set_error_mode();

// ---- command line
// A program run by hand with "--help" (or "-h") alone, not by qor: prints
// how it is run on standard output and returns true (the program then ends
// with status 0 when the usage was written).
bool program_help(int argc, char** argv, const char* program);

// ---- argument file
// Names kept for the end of the run (blank-padded, 128 characters).
struct ArgCmn {
  char status_file[128];
  char base_name[128];
  // Set when the run has no host: no command line, or no argument file of
  // that name. Its end then writes neither a status file nor the state,
  // which nobody would read, into the caller's folder.
  bool no_host = false;
};
ArgCmn& argcmn();
void ARGRCV();
void ARGRIN(int& value);
void ARGRDB(double& value);
void ARGRCH(char* text, int length);
void ARGRGR();
void ARGRRE();
void ARGEND();

// ---- end of a run
// Exit flags, in their order: macro-language state, send state, display,
// event sources, relates.
struct AExit {
  int macro_state;
  int send_state;
  int display;
  int event_sources;
  int relates;
};
AExit& aexit();
void AEXIT();
void AEXHND(int& status);
void AEXBLK();
void AEXREL();
void AEXCLN();
void DVISND();
void EVSSND();
void EVSBD();

// Event-source table: 100 entries, one array per field, blank-padded.
struct EvSrc {
  static constexpr int kEntries = 100;
  char text[kEntries][128];
  char part[kEntries][5][42];  // the first to the fifth 42-character texts
  char code[kEntries][8];
  char name[kEntries][8];      // an entry is in use when its name is not blank
  char tail[kEntries][7];
};
EvSrc& evsrc();
