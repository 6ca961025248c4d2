// Session-state parts kept by the base library, received from and sent back
// to the host through the word file: message settings, workspace,
// projection, log and code page. Each part is written as its word count
// followed by that many words, so a misread shows as a wrong count.
//   message settings: 38 words: informs on, warnings on, errors on, watch
//                     unit, non-fatal count, error count, watch name (32)
//   workspace:        1 + n/4+1 words: character count n, packed name
//   projection:       2 words: projection command side, reserved 0
//   log:              33 words: log flag, log file name (32)
//   code page:        1 word
// Receive routines give status 0, or -1 when the part cannot be read.
#pragma once
#include <string>

void MESRCV(int& status);
void MESSND(int& status);
void WRKRCV(int& status);
void WRKSND(int& status);
void PRJRCV(int& status);
void PRJSND(int& status);
void LOGRCV(const int& mode, int& status);
void LOGSND(const int& mode, int& status);
void CPGRCV(int& status);
void CPGSND(int& status);

// The values behind the parts.
struct SessionState {
  std::string workspace;  // the host's workspace ("" until received)
  int log_on = 0;
  std::string log_name;
  int codepage = 1252;
};
SessionState& session_state();
