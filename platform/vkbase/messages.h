// Messages of the base library: four levels (inform, warning, non-fatal,
// fatal, plus the error level that ends a run with status 2), numbered
// placeholders ("%1%", "%2,19%") filled by pushes made before the message,
// and an optional routine name shown with the next message.
#pragma once
#include <functional>
#include <string>

enum MessageLevel { MES_INFORM = 1, MES_WARN = 2, MES_NONFATAL = 3, MES_ERROR = 4, MES_FATAL = 5 };

// Routine style: texts with their lengths, scalars by value or reference.
void MESIAM(const char* name, int length);         // name of the running command
void MESRTN(const char* name, int length);         // routine named by the next message
// Push a text placeholder; an option above 0 pads it to that width.
void MESCHR(const char* text, int length, int option);
void MESINT(int value);                            // push an integer placeholder
void MESDBL(double value, int decimals);           // push a real placeholder
void INFORM(const char* text, int length, int code);
void WARN(const char* text, int length, int code);
void NONFTL(const char* text, int length, int code);
// ERROR issues an error-level message and lets the caller go on (the count
// of such messages goes back to the host, which reports the command as
// failed). FATAL issues the message and ends the run through the exit
// handler in base slot 65 with 3; without a handler the process ends with 3.
void ERROR(const char* text, int length, int code);
[[noreturn]] void FATAL(const char* text, int length, int code);

// Terminated-string forms; a length of 0 or -1 means the whole string.
void informC(const char* text, int length);
void warnC(const char* text, int length);
void nonftlC(const char* text, int length);
void errorC(const char* text, int length);
[[noreturn]] void fatalC(const char* text, int length);
void meschrC(const char* text, int length);
void mesintC(int value);
void mesdblC(double value, int decimals);
void mesrtnC(const char* name);
// Show a line of text at the inform level, placeholders untouched.
void prmstrC(const char* text, int flag);

// Fill a template with the pushed values into a blank-padded field (the
// pushes are used up), without issuing a message.
void MESSUB(const char* templ, int length, char* out, int outlen);
// Issue a text as one message line as it stands (no placeholders).
void MESLIN(const char* text, int length);
// The message library's string output (mode unused).
void MESSTR(const char* text, int length, int mode);
// Hold back messages up to level+1 (MESOFF(2): informs, warnings and
// non-fatal messages) in a list instead of showing them; MESOFF(0) shows
// them again. MESCLR empties the list, MESLST shows and empties it.
void MESOFF(int level);
void MESCLR();
void MESLST();
// Message settings: 1 informs on, 2 warnings on, 3 errors on, 4 the MESOFF
// level, 9 the watch unit.
int VALMES(int code);
// Text settings: 1 the watch file's name (blank when none).
void VALMESCHR(const int& code, char* text, int length);
// Switch the message classes on (1) or off (0): informs, warnings, and
// non-fatal and error messages.
void MESONF(const int& inform, const int& warn, const int& error);
// Watch file, a copy of every message shown: mode 1 suspends it (the name is
// kept, the unit becomes -1), mode 2 opens the named file anew, mode 3
// reopens the named file (or the kept name when the text is blank) to
// append, mode 0 closes it and forgets the name.
void MESWAT(const int& mode, const char* name, int length);

// End of a run: AEXEND runs the exit handler of base slot 65 with `status`
// (and returns when the handler does); EXIT ends the process.
void AEXEND(int status);
[[noreturn]] void EXIT(int code);
void TRACEBACK();

// Message settings carried in the session state.
struct MessageSettings {
  int inform_on = 1;    // inform-level messages shown
  int warn_on = 1;      // warnings shown
  int error_on = 1;     // non-fatal and error messages shown
  int watch_unit = -1;  // watch file in use (-1 none)
  std::string watch_name;
  int nonfatal_count = 0;  // non-fatal messages issued in this run
  int error_count = 0;     // error-level messages issued in this run
  std::string command;     // MESIAM name
};
MessageSettings& message_settings();

// Tests and tools may capture messages instead of standard error.
using MessageSink = std::function<void(int level, const std::string& line)>;
void mes_set_sink(MessageSink sink);
// The last message issued (for tests), with placeholders substituted.
const std::string& mes_last();
