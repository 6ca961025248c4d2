// Small queries of the base library: the program name the message system
// reports, the developer-environment switch, the multibyte code set in
// force and the existence of a file.
#pragma once

// The message system's program name into `name` (`size` bytes, terminated):
// "QOR" in a program the host started (it received its argument file),
// else the running program's own file name.
void meswhoC(char* name, int size);
// Nonzero when the process runs in the developer environment: 0 unless a
// tool switched it on with set_am_i_nmx.
int bAm_I_NMX();
void set_am_i_nmx(int on);
// The number of the multibyte code set in force, 0 for a single-byte one
// (the only kind this platform runs with unless a tool sets another).
int ceucchk();
void set_ceucchk(int code_set);
// 1 when a file of that name exists (a directory counts), else 0.
int aexistC(const char* name);
// A new scratch-file name (as SCRNAM) as a terminated string (`size` bytes).
void scrnamC(char* name, int size);
// Kilobytes free for this user on the file system holding `dir`; -1 when
// it cannot be asked.
long long kbavailable(const char* dir);
