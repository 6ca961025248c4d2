// dbi_script [--attach PID] FILE: runs the database layer's call-table
// routines from a script, one routine a line with its arguments in their
// order, and prints each routine's name, a colon and its outputs. Feature
// slot 5 runs first and slot 7 last; the driver is the owner of its servers
// unless --attach names the owner's process (then slot 6 runs after 5).
//   serve SECONDS   serve call-backs (base slot 78) every 100 ms
//   sleep SECONDS
//   keytable KIND WIDTH KEY...  a key table of the feature library (prints
//                   its handle)
#include <unistd.h>

#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "host/run.h"
#include "startup/run/call_slots.h"
#include "support/script.h"
#include "support/tool_usage.h"
#include "vkbase/base_queries.h"
#include "vkbase/calltable.h"
#include "vkbase/hash.h"
#include "vkbase/scratch.h"
#include "vkbase/text.h"

namespace {

using script::Value;

// Argument kinds: a text padded to a width, a list of such texts, an
// integer, an integer output, an in/out integer, seconds, an array of
// integers, a text output of a width, an array of integer outputs, a real
// output.
// Real, InOutReal and InOutText are a real, a real and a text both given
// and printed; Rest takes the remaining arguments.
enum Kind { Text, List, Int, Out, InOut, Seconds, Ints, OutText, OutInts, OutReal, Real, InOutReal, InOutText, Rest };
struct Arg {
  Kind kind;
  int width = 0;
};

// The values one routine is called with, in the form the slots take. A
// frame serves every call made in it: its stores keep their storage.
struct Frame {
  std::vector<std::vector<char>> texts;  // text inputs and text outputs
  std::vector<int> ints;                 // integers in argument order
  std::vector<std::vector<int>> arrays;  // integer arrays, in and out
  std::vector<double> reals;             // reals in argument order
  std::vector<Value> rest;
  double seconds = 0;
  size_t text_count = 0, array_count = 0;
  char* text(size_t i) { return texts[i].data(); }
  void clear() {
    ints.clear();
    reals.clear();
    rest.clear();
    seconds = 0;
    text_count = array_count = 0;
  }
  // The next text or array of the call, emptied.
  std::vector<char>& new_text() { return fresh(texts, text_count); }
  std::vector<int>& new_array() { return fresh(arrays, array_count); }
  // The values of `o`, in the storage this frame has: stores beyond those
  // `o` uses are kept for later calls.
  void copy_from(const Frame& o) {
    copy_list(texts, o.texts, o.text_count);
    copy_list(arrays, o.arrays, o.array_count);
    text_count = o.text_count;
    array_count = o.array_count;
    ints = o.ints;
    reals = o.reals;
    if (!rest.empty() || !o.rest.empty()) rest = o.rest;
    seconds = o.seconds;
  }

 private:
  template <class T>
  static void copy_list(std::vector<std::vector<T>>& to, const std::vector<std::vector<T>>& from, size_t count) {
    if (to.size() < count) to.resize(count);
    for (size_t i = 0; i < count; ++i) to[i] = from[i];
  }
  template <class T>
  static std::vector<T>& fresh(std::vector<std::vector<T>>& list, size_t& count) {
    if (count == list.size()) list.emplace_back();
    std::vector<T>& v = list[count++];
    v.clear();
    return v;
  }
};

struct Routine {
  int slot;  // feature slot, or -78 for base slot 78, 0 for a driver command
  std::vector<Arg> args;
  // Calls the slot routine `fn` (what the routine's feature slot holds)
  // with the frame; the result is printed when `prints_result` is set.
  int (*call)(Frame&, CallFn fn);
  bool prints_result = false;
  // The routine sets each of its outputs before anything else, as its
  // interface lays down: a call made again needs no start values put back.
  bool sets_outputs = false;
};

// Key tables made by the script, removed at its end.
std::vector<int>& key_tables() {
  static std::vector<int> t;
  return t;
}

template <class F>
F feat(int slot) {
  return call_slot<F>(CallTable::Feature, slot);
}
// A slot's routine as the signature its slot is documented with.
template <class F>
F as(CallFn fn) {
  return reinterpret_cast<F>(fn);
}

constexpr int kListWidth = 320;
constexpr int kNameWidth = 32;

std::map<std::string, Routine> routines() {
  std::map<std::string, Routine> r;
  using T = int&;
  r["csa_init"] = {5, {}, [](Frame&, CallFn fn) { as<void (*)()>(fn)(); return 0; }};
  r["csa_attach_id"] = {6, {{Text, 16}}, [](Frame& f, CallFn fn) { as<void (*)(const char*, int)>(fn)(f.text(0), 16); return 0; }};
  r["csa_shutdown"] = {7, {}, [](Frame&, CallFn fn) { return as<int (*)()>(fn)(); }, true};
  r["dbi_connect"] = {8, {{List, kListWidth}, {Int}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int, const int&, T)>(fn)(f.text(0), kListWidth, f.ints[0], f.ints[1]);
    return 0;
  }};
  r["dbi_disconnect"] = {9, {{Text, kNameWidth}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int)>(fn)(f.text(0), kNameWidth);
    return 0;
  }};
  r["dbi_commit_all"] = {10, {}, [](Frame&, CallFn fn) { as<void (*)()>(fn)(); return 0; }};
  r["dbi_rollback_all"] = {11, {}, [](Frame&, CallFn fn) { as<void (*)()>(fn)(); return 0; }};
  for (auto [name, slot] : {std::pair{"dbi_rollback", 12}, std::pair{"dbi_commit", 13}}) {
    const int s = slot;
    r[name] = {s, {{Text, kNameWidth}, {Out}}, [](Frame& f, CallFn fn) {
      return as<int (*)(const char*, int, T)>(fn)(f.text(0), kNameWidth, f.ints[0]);
    }};
  }
  r["dbi_control_all"] = {14, {{Int}, {Int}, {Out}}, [](Frame& f, CallFn fn) {
    return as<int (*)(const int&, const int&, T)>(fn)(f.ints[0], f.ints[1], f.ints[2]);
  }};
  r["dbi_control"] = {15, {{Text, kNameWidth}, {Int}, {Int}, {Out}}, [](Frame& f, CallFn fn) {
    return as<int (*)(const char*, int, const int&, const int&, T)>(fn)(f.text(0), kNameWidth, f.ints[0],
                                                                          f.ints[1], f.ints[2]);
  }};
  r["dbi_noop3"] = {63, {{InOut}, {InOut}, {InOut}}, [](Frame& f, CallFn fn) {
    as<void (*)(void*, void*, void*)>(fn)(&f.ints[0], &f.ints[1], &f.ints[2]);
    return 0;
  }};
  r["dbi_noop4"] = {64, {{InOut}, {InOut}, {InOut}, {InOut}}, [](Frame& f, CallFn fn) {
    as<void (*)(void*, void*, void*, void*)>(fn)(&f.ints[0], &f.ints[1], &f.ints[2], &f.ints[3]);
    return 0;
  }};
  r["dbi_sql_open"] = {16, {{Out}, {Text, 33}, {Text, 4098}, {Out}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(T, const char*, int, const char*, int, T, T)>(fn)(f.ints[0], f.text(0), 33, f.text(1), 4098,
                                                                    f.ints[1], f.ints[2]);
    return 0;
  }};
  r["dbi_sql_column"] = {17, {{Int}, {Int}, {OutText, 33}, {OutInts, 5}}, [](Frame& f, CallFn fn) {
    as<void (*)(const int&, const int&, char*, int, int*)>(fn)(f.ints[0], f.ints[1], f.text(0), 33,
                                                                 f.arrays[0].data());
    return 0;
  }};
  r["dbi_sql_blob_locator"] = {18, {{Int}, {Int}, {Int}, {Text, 160}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(const int&, const int&, const int&, const char*, int, T)>(fn)(f.ints[0], f.ints[1], f.ints[2],
                                                                                f.text(0), 160, f.ints[3]);
    return 0;
  }};
  r["dbi_sql_fetch"] = {19, {{Int}, {Out}}, [](Frame& f, CallFn fn) {
    return as<int (*)(const int&, T)>(fn)(f.ints[0], f.ints[1]);
  }};
  r["dbi_sql_value"] = {20, {{Int}, {Int}, {Ints, 5}, {OutReal}, {OutText, 321}}, [](Frame& f, CallFn fn) {
    as<void (*)(const int&, const int&, const int*, double&, char*, int)>(fn)(f.ints[0], f.ints[1],
                                                                                f.arrays[0].data(), f.reals[0],
                                                                                f.text(0), 321);
    return 0;
  }};
  // A fetch always gives its status; a value is 0 and its text blank
  // until the row gives them.
  r["dbi_sql_fetch"].sets_outputs = true;
  r["dbi_sql_value"].sets_outputs = true;
  r["dbi_sql_close"] = {21, {{Int}}, [](Frame& f, CallFn fn) {
    as<void (*)(const int&)>(fn)(f.ints[0]);
    return 0;
  }};
  using D = double&;
  using CD = const double&;
  using CI = const int&;
  r["dbi_relate_open"] = {46, {{Out}, {Text, 32}, {Text, 128}, {Text, 32}, {Int}, {Int}, {Text, 322}, {Out}},
                          [](Frame& f, CallFn fn) {
    as<void (*)(T, const char*, int, const char*, int, const char*, int, CI, CI, const char*, int, T)>(fn)(
        f.ints[0], f.text(0), 32, f.text(1), 128, f.text(2), 32, f.ints[1], f.ints[2], f.text(3), 322, f.ints[3]);
    return 0;
  }};
  r["dbi_column_find"] = {47, {{Int}, {Text, 32}, {OutInts, 5}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, const char*, int, int*, T)>(fn)(f.ints[0], f.text(0), 32, f.arrays[0].data(), f.ints[1]);
    return 0;
  }};
  r["dbi_cursor_option"] = {48, {{Int}, {Int}, {InOutText, 32}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, CI, char*, int, T)>(fn)(f.ints[0], f.ints[1], f.text(0), 32, f.ints[2]);
    return 0;
  }};
  r["dbi_scan_setup"] = {49, {{Int}, {Int}, {Int}, {Int}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, CI, CI, CI, T)>(fn)(f.ints[0], f.ints[1], f.ints[2], f.ints[3], f.ints[4]);
    return 0;
  }};
  r["dbi_scan_key_find"] = {50, {{Int}, {InOutReal}, {InOutText, 128}, {Ints, 5}, {Int}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, D, char*, int, const int*, CI, T)>(fn)(f.ints[0], f.reals[0], f.text(0), 128,
                                                             f.arrays[0].data(), f.ints[1], f.ints[2]);
    return 0;
  }};
  r["dbi_scan_select"] = {51, {{InOut}, {Real}, {Real}, {Text, 128}, {Text, 128}, {Int}, {Int}, {Ints, 5}, {Out}},
                          [](Frame& f, CallFn fn) {
    as<void (*)(T, CD, CD, const char*, int, const char*, int, CI, CI, const int*, T)>(fn)(
        f.ints[0], f.reals[0], f.reals[1], f.text(0), 128, f.text(1), 128, f.ints[1], f.ints[2],
        f.arrays[0].data(), f.ints[3]);
    return 0;
  }};
  r["dbi_scan_read"] = {52, {{Real}, {Int}, {Out}, {Text, 128}}, [](Frame& f, CallFn fn) {
    as<void (*)(CD, CI, T, const char*, int)>(fn)(f.reals[0], f.ints[0], f.ints[1], f.text(0), 128);
    return 0;
  }};
  for (auto [name, slot] : {std::pair{"dbi_scan_next", 53}, std::pair{"dbi_scan_update", 54},
                            std::pair{"dbi_scan_delete", 55}}) {
    const int s = slot;
    r[name] = {s, {{Int}, {Out}}, [](Frame& f, CallFn fn) {
      as<void (*)(CI, T)>(fn)(f.ints[0], f.ints[1]);
      return 0;
    }};
  }
  r["dbi_scan_insert"] = {56, {{Int}, {Real}, {Text, 128}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, CD, const char*, int, T)>(fn)(f.ints[0], f.reals[0], f.text(0), 128, f.ints[1]);
    return 0;
  }};
  r["dbi_scan_get"] = {57, {{OutReal}, {Int}, {Int}, {Out}, {OutText, 128}}, [](Frame& f, CallFn fn) {
    as<void (*)(D, CI, CI, T, char*, int)>(fn)(f.reals[0], f.ints[0], f.ints[1], f.ints[2], f.text(0), 128);
    return 0;
  }};
  r["dbi_scan_put"] = {58, {{Real}, {Int}, {Int}, {Out}, {Text, 128}}, [](Frame& f, CallFn fn) {
    as<void (*)(CD, CI, CI, T, const char*, int)>(fn)(f.reals[0], f.ints[0], f.ints[1], f.ints[2], f.text(0), 128);
    return 0;
  }};
  r["dbi_scan_close"] = {59, {{Int}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI)>(fn)(f.ints[0]);
    return 0;
  }};
  r["dbi_relate_close"] = {60, {{Int}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI)>(fn)(f.ints[0]);
    return 0;
  }};
  r["dbi_relate_get"] = {61, {{OutReal}, {Int}, {Out}, {InOutText, 128}}, [](Frame& f, CallFn fn) {
    as<void (*)(D, CI, T, char*, int)>(fn)(f.reals[0], f.ints[0], f.ints[1], f.text(0), 128);
    return 0;
  }};
  r["dbi_select_open"] = {62, {{Out}, {Text, 32}, {Text, 128}, {Text, 1024}, {Int}, {Text, 1024}, {Out}},
                          [](Frame& f, CallFn fn) {
    as<void (*)(T, const char*, int, const char*, int, const char*, int, CI, const char*, int, T)>(fn)(
        f.ints[0], f.text(0), 32, f.text(1), 128, f.text(2), 1024, f.ints[1], f.text(3), 1024, f.ints[2]);
    return 0;
  }};
  r["dbi_create_begin"] = {22, {{Text, 32}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int)>(fn)(f.text(0), 32);
    return 0;
  }};
  r["dbi_create_column"] = {23, {{Text, 35}, {Int}, {Int}, {Int}, {Text, 35}, {Text, 35}, {Text, 331}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int, CI, CI, CI, const char*, int, const char*, int, const char*, int)>(fn)(
        f.text(0), 35, f.ints[0], f.ints[1], f.ints[2], f.text(1), 35, f.text(2), 35, f.text(3), 331);
    return 0;
  }};
  r["dbi_create_end"] = {24, {{Text, 1023}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int)>(fn)(f.text(0), 1023);
    return 0;
  }};
  r["dbi_create_exec"] = {25, {{Text, 32}, {Out}}, [](Frame& f, CallFn fn) {
    return as<int (*)(const char*, int, T)>(fn)(f.text(0), 32, f.ints[0]);
  }};
  r["dbi_create_drop"] = {26, {{Text, 32}, {Text, 128}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int, const char*, int)>(fn)(f.text(0), 32, f.text(1), 128);
    return 0;
  }};
  r["dbi_insert_prepare"] = {27, {{Out}, {Text, 32}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(T, const char*, int, T)>(fn)(f.ints[0], f.text(0), 32, f.ints[1]);
    return 0;
  }};
  r["dbi_insert_value"] = {28, {{Int}, {Int}, {Ints, 5}, {Real}, {Text, 323}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, CI, const int*, CD, const char*, int)>(fn)(f.ints[0], f.ints[1], f.arrays[0].data(),
                                                                 f.reals[0], f.text(0), 323);
    return 0;
  }};
  for (auto [name, slot] : {std::pair{"dbi_insert_row", 29}, std::pair{"dbi_insert_finish", 30}}) {
    const int s = slot;
    r[name] = {s, {{Int}, {Out}}, [](Frame& f, CallFn fn) {
      as<void (*)(CI, T)>(fn)(f.ints[0], f.ints[1]);
      return 0;
    }};
  }
  r["dbi_table_check"] = {31, {{Text, 32}, {Text, 128}, {Text, 1024}, {Text, 8}, {Text, 322}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int, const char*, int, const char*, int, const char*, int, const char*, int, T)>(fn)(
        f.text(0), 32, f.text(1), 128, f.text(2), 1024, f.text(3), 8, f.text(4), 322, f.ints[0]);
    return 0;
  }};
  r["dbi_execute"] = {32, {{Out}, {Text, 32}, {Text, 4096}, {Out}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(T, const char*, int, const char*, int, T, T)>(fn)(f.ints[0], f.text(0), 32, f.text(1), 4096,
                                                                    f.ints[1], f.ints[2]);
    return 0;
  }};
  r["dbi_fetch_row"] = {33, {{Int}, {Out}}, [](Frame& f, CallFn fn) { return as<int (*)(CI, T)>(fn)(f.ints[0], f.ints[1]); }};
  r["dbi_format_column"] = {34, {{Int}, {Int}, {Int}, {OutText, 400}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, CI, CI, char*, int)>(fn)(f.ints[0], f.ints[1], f.ints[2], f.text(0), 400);
    return 0;
  }};
  for (auto [name, slot] : {std::pair{"dbi_list_close", 35}, std::pair{"dbi_describe_close", 38},
                            std::pair{"dbi_columns_close", 42}}) {
    const int s = slot;
    r[name] = {s, {{Int}}, [](Frame& f, CallFn fn) {
      as<void (*)(CI)>(fn)(f.ints[0]);
      return 0;
    }};
  }
  for (auto [name, slot] : {std::pair{"dbi_describe_open", 36}, std::pair{"dbi_columns_open", 40}}) {
    const int s = slot;
    r[name] = {s, {{InOut}, {Text, 32}, {Text, 128}, {Out}, {Out}}, [](Frame& f, CallFn fn) {
      as<void (*)(T, const char*, int, const char*, int, T, T)>(fn)(f.ints[0], f.text(0), 32, f.text(1), 128,
                                                                     f.ints[1], f.ints[2]);
      return 0;
    }};
  }
  r["dbi_describe_column"] = {37, {{Int}, {Int}, {OutText, 80}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, CI, char*, int)>(fn)(f.ints[0], f.ints[1], f.text(0), 80);
    return 0;
  }};
  r["dbi_column_attributes"] = {39, {{Int}, {Int}, {OutText, 32}, {Out}, {Out}, {Out}, {Out}, {Out}, {Out}},
                                [](Frame& f, CallFn fn) {
    as<void (*)(CI, CI, char*, int, T, T, T, T, T, T)>(fn)(f.ints[0], f.ints[1], f.text(0), 32, f.ints[2],
                                                             f.ints[3], f.ints[4], f.ints[5], f.ints[6], f.ints[7]);
    return 0;
  }};
  r["dbi_column_name"] = {41, {{Int}, {Int}, {OutText, 32}}, [](Frame& f, CallFn fn) {
    as<void (*)(CI, CI, char*, int)>(fn)(f.ints[0], f.ints[1], f.text(0), 32);
    return 0;
  }};
  r["dbi_connection_info"] = {43, {{Text, 32}, {Out}, {OutText, 1200}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int, T, char*, int, T)>(fn)(f.text(0), 32, f.ints[0], f.text(1), 1200, f.ints[1]);
    return 0;
  }};
  r["dbi_table_list"] = {44, {{Text, 32}, {Text, 128}, {OutText, 64}, {Out}, {Out}}, [](Frame& f, CallFn fn) {
    as<void (*)(const char*, int, const char*, int, char*, int, T, T)>(fn)(f.text(0), 32, f.text(1), 128,
                                                                             f.text(2), 64, f.ints[0], f.ints[1]);
    return 0;
  }};
  r["dbi_drop_table"] = {45, {{Text, 32}, {Text, 128}, {Out}}, [](Frame& f, CallFn fn) {
    return as<int (*)(const char*, int, const char*, int, T)>(fn)(f.text(0), 32, f.text(1), 128, f.ints[0]);
  }};
  // keytable KIND WIDTH KEY...: a key table of the feature library; KIND 2
  // holds texts blank-padded to WIDTH, any other kind 8-byte numbers.
  r["keytable"] = {0, {{Int}, {Int}, {Rest}}, [](Frame& f, CallFn) {
    const bool text = f.ints[0] == 2;
    const int width = text ? f.ints[1] : 8;
    char name[256];
    SCRNAM(name, sizeof name);
    int table = 0, status = 0;
    const int capacity = static_cast<int>(f.rest.size()) + 16;
    HSHOPN(name, sizeof name, 0, width, width, capacity, table, status);
    if (status != 0) return -1;
    key_tables().push_back(table);
    for (const Value& k : f.rest) {
      std::vector<char> key(static_cast<size_t>(width), text ? ' ' : '\0');
      if (text) std::memcpy(key.data(), k.text.data(), std::min(k.text.size(), key.size()));
      else std::memcpy(key.data(), &k.number, 8);
      HSHFUN(table, key.data(), 0, nullptr, status);
    }
    return table;
  }, true};
  r["CsaCheckForCallback"] = {-78, {}, [](Frame&, CallFn) {
    call_slot<void (*)()>(CallTable::Base, 78)();
    return 0;
  }};
  r["serve"] = {0, {{Seconds}}, [](Frame& f, CallFn) {
    auto serve = call_slot<void (*)()>(CallTable::Base, 78);
    for (double t = 0; t < f.seconds; t += 0.1) {
      serve();
      usleep(100000);
    }
    return 0;
  }};
  r["sleep"] = {0, {{Seconds}}, [](Frame& f, CallFn) {
    usleep(static_cast<useconds_t>(f.seconds * 1e6));
    return 0;
  }};
  return r;
}

// The lines printed, gathered and written to standard output a block at a
// time, straight to the file (what the stream holds goes first). A block
// stays well under what a pipe holds, so the driver goes on with the next
// block while the reader empties the pipe, rather than waiting for it at
// every write. The whole lines left go out when the driver ends, also from
// inside a routine (a fatal message ends the run through exit()); the line
// of that routine is not printed.
struct PrintedLines {
  static constexpr size_t kBlock = 1 << 14;
  std::vector<char> text = std::vector<char>(kBlock + 4096);
  size_t used = 0;      // what `text` holds
  bool failed = false;  // a write failed: the rest is dropped
  // Room for `n` more characters after what is held.
  char* room(size_t n) {
    if (text.size() < used + n) text.resize(used + n);
    return text.data() + used;
  }
  void write() { write(used); }  // at the end of a line
  ~PrintedLines() {
    size_t whole = used;
    while (whole > 0 && text[whole - 1] != '\n') --whole;
    write(whole);
  }

 private:
  void write(size_t n) {
    if (n == 0) return;
    if (std::fflush(stdout) != 0) failed = true;
    for (size_t done = 0; done < n && !failed;) {
      const ssize_t w = ::write(1, text.data() + done, n - done);
      if (w > 0) done += static_cast<size_t>(w);
      else if (w < 0 && errno != EINTR) failed = true;
    }
    used = 0;
  }
};

const char kUsage[] = "usage: dbi_script [--attach PID] FILE\n";

[[noreturn]] void usage() { tool_usage::bad_line("dbi_script", "", kUsage); }

std::string where(const std::string& file, const script::Call& c) {
  return file + ":" + std::to_string(c.line) + ": " + c.name + ": ";
}

// Checks a call's arguments against the routine; "" when they fit.
std::string check(const Routine& r, const script::Call& c) {
  const bool rest = !r.args.empty() && r.args.back().kind == Rest;
  if (rest ? c.args.size() < r.args.size() - 1 : c.args.size() != r.args.size())
    return "takes " + std::to_string(r.args.size()) + " arguments, " + std::to_string(c.args.size()) + " given";
  for (size_t i = 0; i < r.args.size() && i < c.args.size(); ++i) {
    const Value& v = c.args[i];
    if (v.kind == Value::Handle) continue;  // checked when resolved
    const auto n = [i] { return "argument " + std::to_string(i + 1); };
    switch (r.args[i].kind) {
      case Text:
        if (v.kind != Value::Text) return n() + ": a \"text\" expected";
        if (v.text.size() > static_cast<size_t>(r.args[i].width))
          return n() + ": longer than " + std::to_string(r.args[i].width) + " characters";
        break;
      case List:
        if (v.kind != Value::Array) return n() + ": a [\"text\", ...] list expected";
        for (const Value& e : v.items)
          if (e.kind != Value::Text || e.text.size() > static_cast<size_t>(r.args[i].width))
            return n() + ": list entries are texts of at most " + std::to_string(r.args[i].width) + " characters";
        break;
      case Int:
      case InOut:
        if (v.kind != Value::Number || !v.integral) return n() + ": an integer expected";
        break;
      case Real:
      case InOutReal:
        if (v.kind != Value::Number) return n() + ": a number expected";
        break;
      case InOutText:
        if (v.kind != Value::Text) return n() + ": a \"text\" expected";
        break;
      case Rest:
        for (size_t j = i; j < c.args.size(); ++j)
          if (c.args[j].kind != Value::Text && c.args[j].kind != Value::Number)
            return "argument " + std::to_string(j + 1) + ": a number or a \"text\" expected";
        break;
      case Out:
      case OutText:
      case OutInts:
      case OutReal:
        if (v.kind != Value::Output) return n() + ": '?' expected";
        break;
      case Ints:
        if (v.kind != Value::Array || v.items.size() != static_cast<size_t>(r.args[i].width))
          return n() + ": an array of " + std::to_string(r.args[i].width) + " integers expected";
        for (const Value& e : v.items)
          if (e.kind != Value::Number || !e.integral) return n() + ": an array of integers expected";
        break;
      case Seconds:
        if (v.kind != Value::Number || v.number < 0) return n() + ": seconds expected";
        break;
    }
  }
  return "";
}

void pad(std::vector<char>& out, const std::string& s, int width) {
  size_t at = out.size();
  out.resize(at + static_cast<size_t>(width));
  c2f77(s, out.data() + at, width);
}

// Where a call's output is: its kind and its index in the frame's store.
// A text output that starts blank keeps how much of it the last call left
// not blank (all of it until it was printed).
struct Output {
  Kind kind;
  size_t index;
  bool blank_start = false;
  size_t written = static_cast<size_t>(-1);
};

// An output as a value, for keeping it under a handle.
[[gnu::noinline]] Value output_value(Frame& f, const Output& o) {
  if (o.kind == Out) return script::number(f.ints[o.index]);
  if (o.kind == OutReal) return script::number(f.reals[o.index]);
  if (o.kind == OutText) {
    const std::vector<char>& t = f.texts[o.index];
    return script::text(std::string(t.begin(), t.end()));
  }
  Value a;
  a.kind = Value::Array;
  for (int n : f.arrays[o.index]) a.items.push_back(script::number(n));
  return a;
}

// The room an output takes at the most when printed, with the blank before
// it.
size_t output_room(const Frame& f, const Output& o) {
  constexpr size_t kIntRoom = 12;  // a blank, a sign and ten digits
  if (o.kind == Out) return kIntRoom;
  if (o.kind == OutReal) return 1 + script::kNumberRoom;
  if (o.kind == OutText) return 3 + f.texts[o.index].size();
  return 3 + f.arrays[o.index].size() * (kIntRoom + 1);
}

// Writes an integer at `at` as script::append_number prints it, without
// going through a real.
char* put_int(char* at, int n) { return std::to_chars(at, at + 11, n).ptr; }

// Whether the `n` characters at `p` are all blanks. Past its text an
// output is long and blank: with AVX2 all of it is looked at 128
// characters a step, without a branch in between.
bool all_blank_compared(const char* p, size_t n) {
  static const std::string blanks(512, ' ');
  return n <= blanks.size() && std::memcmp(p, blanks.data(), n) == 0;
}
#if defined(__x86_64__) && defined(__GNUC__)
// The 32 characters at `p`, each 0 where it is a blank.
__attribute__((target("avx2"))) inline __m256i not_blank32(const char* p) {
  return _mm256_xor_si256(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), _mm256_set1_epi8(' '));
}
__attribute__((target("avx2"))) bool all_blank_avx2(const char* p, size_t n) {
  if (n < 32) return all_blank_compared(p, n);
  // The last 32 characters, then whole steps from the start (the last
  // characters may be looked at twice).
  __m256i any = not_blank32(p + n - 32);
  size_t at = 0;
  for (; at + 128 <= n; at += 128)
    any = _mm256_or_si256(_mm256_or_si256(any, _mm256_or_si256(not_blank32(p + at), not_blank32(p + at + 32))),
                          _mm256_or_si256(not_blank32(p + at + 64), not_blank32(p + at + 96)));
  for (; at + 32 <= n; at += 32) any = _mm256_or_si256(any, not_blank32(p + at));
  return _mm256_testz_si256(any, any);
}
const auto all_blank = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") ? all_blank_avx2 : all_blank_compared;
}();
#else
const auto all_blank = all_blank_compared;
#endif

// `t` without its trailing blanks, tried first at `guess` (where the text
// of the last call ended): a column's texts often end in the same place.
std::string_view without_trailing_blanks(std::string_view t, size_t guess) {
  if (guess <= t.size() && (guess == 0 || t[guess - 1] != ' ') && all_blank(t.data() + guess, t.size() - guess))
    return t.substr(0, guess);
  return script::without_trailing_blanks(t);
}

// Writes an output at `at` as script::show prints its value; gives where
// it ends.
char* put_output(char* at, Frame& f, Output& o) {
  if (o.kind == Out) return put_int(at, f.ints[o.index]);
  if (o.kind == OutReal) return script::put_number(at, f.reals[o.index]);
  if (o.kind == OutText) {
    const std::vector<char>& t = f.texts[o.index];
    const std::string_view v = without_trailing_blanks(std::string_view(t.data(), t.size()), o.written);
    o.written = v.size();
    *at++ = '"';
    // A short text is copied in one fixed move (the room holds the whole
    // output), sparing a call.
    if (v.size() <= 16 && t.size() >= 16) std::memcpy(at, v.data(), 16);
    else std::memcpy(at, v.data(), v.size());
    at += v.size();
    *at++ = '"';
    return at;
  }
  *at++ = '[';
  bool first = true;
  for (int n : f.arrays[o.index]) {
    if (!first) {
      *at++ = ',';
      *at++ = ' ';
    }
    first = false;
    at = put_int(at, n);
  }
  *at++ = ']';
  return at;
}

// A call as the driver runs it: its routine, the frame its arguments make
// and where its outputs are. A line repeated word for word is given again
// in the same place, so its frame is made once: when its only handles are
// integer inputs, each run puts in their values and sets the outputs back
// to where they start (the routines take every input as constant).
struct Prepared {
  const script::Call* call = nullptr;
  const Routine* routine = nullptr;
  CallFn fn = nullptr;  // what the routine's feature slot holds
  bool made = false;
  bool handles_only_ints = false;
  Frame frame;
  Frame start;  // the frame as made, for the outputs' start values
  std::vector<Output> outputs;
  // The values of the integer inputs given by handles (a kept handle stays
  // where it is when it is kept again), with their index in the frame's
  // integers.
  std::vector<std::pair<const Value*, size_t>> int_handles;
  size_t keeps = 0;  // the handles' count of keeps when their values were put in
  size_t room = 0;  // the longest line the call prints
  // The line's start, the name and a colon, copied in one fixed move when
  // it fits (head_size 0 when not).
  std::array<char, 32> head{};
  size_t head_size = 0;
  void restart_outputs() {
    for (Output& o : outputs) {
      switch (o.kind) {
        case Out: frame.ints[o.index] = start.ints[o.index]; break;
        case OutReal: frame.reals[o.index] = start.reals[o.index]; break;
        case OutText:
          // Past what the last call left not blank the text is blank.
          if (o.blank_start && o.written <= frame.texts[o.index].size())
            std::memset(frame.texts[o.index].data(), ' ', o.written);
          else
            frame.texts[o.index] = start.texts[o.index];
          break;
        default: frame.arrays[o.index] = start.arrays[o.index]; break;
      }
    }
  }
};

// Makes the frame of call `c` for its routine, with its handles resolved.
[[gnu::noinline]] void make_frame(Prepared& p, const script::Call& c, const script::Handles& handles) {
  const Routine& r = *p.routine;
  Frame& f = p.frame;
  f.clear();
  p.outputs.clear();
  p.int_handles.clear();
  p.handles_only_ints = true;
  p.fn = r.slot > 0 ? CALL_GetCall(CallTable::Feature, r.slot) : nullptr;
  for (size_t i = 0; i < r.args.size() && i < c.args.size(); ++i) {
    const Value& v = handles.resolve(c.args[i]);
    const Arg& a = r.args[i];
    if (c.args[i].kind == Value::Handle) {
      if (a.kind == Int) p.int_handles.emplace_back(&v, f.ints.size());
      else p.handles_only_ints = false;
    }
    switch (a.kind) {
      case Text: pad(f.new_text(), v.text, a.width); break;
      case List: {
        std::vector<char>& t = f.new_text();
        // Room for the longest list a routine reads, whatever count is given.
        for (size_t k = 0; k < std::max<size_t>(v.items.size(), 8); ++k)
          pad(t, k < v.items.size() ? v.items[k].text : "", a.width);
        break;
      }
      case Int: f.ints.push_back(static_cast<int>(v.number)); break;
      case Out:
      case InOut:
        p.outputs.push_back({Out, f.ints.size()});
        f.ints.push_back(a.kind == InOut ? static_cast<int>(v.number) : 0);
        break;
      case Seconds: f.seconds = v.number; break;
      case Ints: {
        std::vector<int>& n = f.new_array();
        for (const Value& e : v.items) n.push_back(static_cast<int>(e.number));
        break;
      }
      case OutText:
        p.outputs.push_back({OutText, f.text_count, true});
        f.new_text().assign(static_cast<size_t>(a.width), ' ');
        break;
      case OutInts:
        p.outputs.push_back({OutInts, f.array_count});
        f.new_array().assign(static_cast<size_t>(a.width), 0);
        break;
      case OutReal:
      case InOutReal:
        p.outputs.push_back({OutReal, f.reals.size()});
        f.reals.push_back(a.kind == InOutReal ? v.number : 0);
        break;
      case Real: f.reals.push_back(v.number); break;
      case InOutText:
        p.outputs.push_back({OutText, f.text_count});
        pad(f.new_text(), v.text, a.width);
        break;
      case Rest:
        p.handles_only_ints = false;  // the values are copied as they are
        for (size_t j = i; j < c.args.size(); ++j) f.rest.push_back(handles.resolve(c.args[j]));
        break;
    }
  }
  if (p.handles_only_ints) p.start.copy_from(f);
  p.keeps = handles.keeps();
  p.room = c.name.size() + 2 + (r.prints_result ? 12 : 0);
  for (const Output& o : p.outputs) p.room += output_room(f, o);
  p.head_size = c.name.size() < p.head.size() ? c.name.size() + 1 : 0;
  if (p.head_size) {
    std::memcpy(p.head.data(), c.name.data(), c.name.size());
    p.head[c.name.size()] = ':';
    p.room = std::max(p.room, p.head.size());
  }
  p.made = true;
}

// Runs call `c` and adds its line to `line`: its name, a colon, its
// outputs each after a blank and a line feed. The first output goes to
// `first` when that is given. True when the call has an output (or a
// result) to keep.
bool run_call(Prepared& p, const script::Call& c, const script::Handles& handles, PrintedLines& line,
              Value* first) {
  if (!p.made || !p.handles_only_ints) {
    make_frame(p, c, handles);
  } else {
    if (p.keeps != handles.keeps()) {
      for (const auto& [v, at] : p.int_handles) p.frame.ints[at] = static_cast<int>(v->number);
      p.keeps = handles.keeps();
    }
    if (!p.routine->sets_outputs) p.restart_outputs();
  }
  Frame& f = p.frame;
  const Routine& r = *p.routine;
  const int result = r.call(f, p.fn);
  // The line is written in room made for the longest it can be.
  char* o = line.room(p.room);
  if (p.head_size) {
    std::memcpy(o, p.head.data(), p.head.size());
    o += p.head_size;
  } else {
    std::memcpy(o, c.name.data(), c.name.size());
    o += c.name.size();
    *o++ = ':';
  }
  for (Output& out : p.outputs) {
    *o++ = ' ';
    o = put_output(o, f, out);
  }
  if (r.prints_result) {
    *o++ = ' ';
    o = put_int(o, result);
  }
  *o++ = '\n';
  line.used = static_cast<size_t>(o - line.text.data());
  if (first) {
    if (!p.outputs.empty()) *first = output_value(f, p.outputs.front());
    else if (r.prints_result) *first = script::number(result);
  }
  return !p.outputs.empty() || r.prints_result;
}

}  // namespace

int main(int argc, char** argv) {
  tool_usage::help(argc, argv, kUsage);
  std::string attach, file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc) attach = argv[++i];
    else if (file.empty() && argv[i][0] != '-') file = argv[i];
    else usage();
  }
  if (file.empty()) usage();
  const std::map<std::string, Routine> table = routines();
  // The routine of a call whose arguments fit it; throws Error otherwise.
  auto routine_of = [&](const script::Call& c) -> const Routine& {
    auto it = table.find(c.name);
    const std::string problem = it == table.end() ? "no such routine" : check(it->second, c);
    if (!problem.empty()) throw script::Error(where(file, c) + problem);
    return it->second;
  };
  // Every line is checked before anything runs; then the script is read
  // again and each line runs as it is read, so nothing of a line is kept
  // once it ran.
  try {
    script::CallReader reader(file);
    while (const script::Call* c = reader.next_new()) routine_of(*c);
  } catch (const script::Error& e) {
    std::fprintf(stderr, "dbi_script: %s\n", e.what());
    return 2;
  }

  reg_dbi_calls();
  if (attach.empty()) set_am_i_nmx(1);
  feat<void (*)()>(5)();
  if (!attach.empty()) {
    char id[16];
    c2f77(attach, id, 16);
    feat<void (*)(const char*, int)>(6)(id, 16);
  }
  int rc = 0;
  script::Handles handles;
  // The calls given last, by the reader's place of their line.
  std::array<Prepared, script::CallReader::kRecent> recent;
  // Lines are made here and written a block at a time; what is left is
  // written at the end, also when a routine ends the run.
  static PrintedLines printed;
  Value first;  // the output a line keeps under a handle
  try {
    script::CallReader reader(file);
    while (const script::Call* call = reader.next()) {
      const script::Call& c = *call;
      // A line repeated word for word was checked when it was first read;
      // the reader gives it from the same place, where its routine is known.
      Prepared* p = &recent[reader.slot()];
      if (!reader.repeated() || p->call != call || !p->routine) {
        p->routine = reader.repeated() ? &table.find(c.name)->second : &routine_of(c);
        p->call = call;
        p->made = false;
      }
      // What was printed is out before the driver waits.
      if (p->routine->slot == 0 && (c.name == "serve" || c.name == "sleep")) {
        printed.write();
        std::fflush(stdout);
      }
      const size_t line_start = printed.used;
      bool kept = false;
      try {
        kept = run_call(*p, c, handles, printed, c.keep.empty() ? nullptr : &first) && !c.keep.empty();
      } catch (const script::Error& e) {
        printed.used = line_start;
        throw script::Error(where(file, c) + e.what());
      }
      if (printed.used >= PrintedLines::kBlock) printed.write();
      if (kept) handles.keep(c.keep, first);
    }
  } catch (const script::Error& e) {
    printed.write();
    std::fflush(stdout);
    std::fprintf(stderr, "dbi_script: %s\n", e.what());
    rc = 2;
  }
  printed.write();
  for (int t : key_tables()) HSHCLS(t);
  feat<int (*)()>(7)();
  if ((std::fflush(stdout) != 0 || printed.failed) && rc == 0) {
    std::fprintf(stderr, "dbi_script: cannot write the output\n");
    rc = 1;
  }
  return rc;
}
