// What the running command has begun to write, and what a stop does with
// it. A program watches for SIGINT, SIGTERM, SIGHUP and SIGQUIT from its
// start, and for the end of the qor that started it: when one of them
// comes, every output and scratch file or folder the command began is
// removed, every output it was replacing is put back as it was, a message
// says so, and the process ends by that signal. Once the command has ended,
// a stop changes nothing and the program ends as the command did. SIGXFSZ
// is ignored, so that a write past the file-size limit fails as any other
// write error does.
//
// Started by qor, a program also notes in qor's record (the file named by
// QOR_RECORD) each name it is about to make and each older output it is
// about to set aside, so that qor can finish the work of a program killed
// outright (`outputs_finish`).
//
// An output is replaced only when the new one is whole: it is written under
// a temporary name beside the old one (`output_stage`), which takes the old
// name at `output_commit`. Library routines that write under the output's
// own name note it first (`output_begun`); an older file or folder of that
// name is then kept aside until the command ends, and put back when the
// command leaves nothing of that name or is stopped.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

// Start watching (the programs' main routines call it first). Stop signals
// are taken by a handler in whichever thread they reach; the handler does
// only what is safe in a signal handler.
void watch_interrupts(const char* program);
// Whether a program watches (routines that would take SIGINT for a "user
// break" of their own leave it to the watcher then).
bool interrupts_watched();
// `path` is about to be created by the command under its own name: noted as
// begun when nothing of that name exists yet; an older file of that name
// is moved aside, to be put back should the command not replace it. A
// folder of that name stays where it is (the command fails on it).
void output_begun(const std::string& path);
// A scratch file or folder the command has just made: removed on a stop all
// the same.
void output_made(const std::string& path);

// The name to write `path` under: a new empty file (or folder, `folder`)
// beside it, made with a name no one else knows (never through a link
// planted there), removed on any stop and at the end of the command unless
// committed. Empty, with errno set, when it cannot be made.
std::string output_stage(const std::string& path, bool folder = false);
// A staged file opened for writing ("w" or "wb"); null with errno set when
// it cannot be made. `staged` receives its name.
std::FILE* output_open(const std::string& path, std::string& staged, const char* mode = "wb");
// The staged output takes its final name: a file by a rename over the old
// one, a folder by moving each of its files into the older folder of that
// name (what else that folder holds stays). In a program that watches for
// stops, what it replaces is kept aside until the command ends, and put
// back should the command be stopped before then. False, with errno set,
// when it cannot; the staged output is then removed.
bool output_commit(const std::string& staged);
// As above; a staged folder that replaces an older one also takes the files
// named in `gone` (names in the older folder that the new one lacks) out of
// it, kept aside with the rest of what it replaces.
bool output_commit(const std::string& staged, const std::vector<std::string>& gone);
// The staged output is not wanted (the command failed): removed.
void output_abandon(const std::string& staged);
// The final name a staged output is to take; empty when `staged` is not one.
std::string output_final_name(const std::string& staged);
// Where `path` is now: within a staged folder while its final name (or a
// path under it) is being written, `path` itself otherwise.
std::string output_current(const std::string& path);

// The command has ended well or in error: what it began stays, outputs it
// replaced stay replaced (those it left no new output for are put back),
// and staged outputs not committed are removed.
void outputs_kept();
// The command has ended FATAL: what it began is removed and what it was
// replacing is put back (at most once).
void outputs_discard();

// What qor does with the record of a program that ended without finishing
// its work (killed): before the command ended, every name it made is
// removed and every older output it set aside is put back; after, the
// older outputs it replaced and the names it did not commit are removed.
// Nothing is done for a record whose work was already taken back.
struct OutputsFinished {
  size_t removed = 0;   // names removed
  size_t restored = 0;  // older outputs put back
  bool ended = false;   // the command had ended
};
OutputsFinished outputs_finish(const std::string& record);
