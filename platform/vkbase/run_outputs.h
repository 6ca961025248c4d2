// What the running command has begun to write, and what an interrupt does
// with it. A program watches for SIGINT, SIGTERM and SIGHUP from its start:
// when one arrives, every output and scratch folder the command began (and
// that did not exist before it) is removed, a message says so, and the
// process ends by that signal. Library routines note each file or folder
// just before they create it; once the command has ended well, its outputs
// are kept.
#pragma once

#include <string>

// Start watching (the programs' main routines call it first, before any
// thread exists, so that every thread leaves the signals to the watcher).
void watch_interrupts(const char* program);
// `path` is about to be created by the command; noted only when nothing of
// that name exists yet.
void output_begun(const std::string& path);
// A file or folder the command has just made (a scratch file, or an
// output that replaced an older one): removed on an interrupt all the same.
void output_made(const std::string& path);
// The command has ended well or in error: nothing noted is removed from
// here on.
void outputs_kept();
// The command has ended FATAL: what it began is removed (at most once).
void outputs_discard();
