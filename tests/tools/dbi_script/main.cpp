// dbi_script [--attach PID] FILE: runs the database layer's call-table
// routines from a script, one routine a line with its arguments in their
// order, and prints each routine's name, a colon and its outputs. Feature
// slot 5 runs first and slot 7 last; the driver is the owner of its servers
// unless --attach names the owner's process (then slot 6 runs after 5).
//   serve SECONDS   serve call-backs (base slot 78) every 100 ms
//   sleep SECONDS
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "host/run.h"
#include "support/script.h"
#include "vkbase/base_queries.h"
#include "vkbase/calltable.h"
#include "vkbase/text.h"

namespace {

using script::Value;

// Argument kinds: a text padded to a width, a list of such texts, an
// integer, an integer output, an in/out integer, seconds, an array of
// integers, a text output of a width, an array of integer outputs, a real
// output.
enum Kind { Text, List, Int, Out, InOut, Seconds, Ints, OutText, OutInts, OutReal };
struct Arg {
  Kind kind;
  int width = 0;
};

// The values one routine is called with, in the form the slots take.
struct Frame {
  std::vector<std::vector<char>> texts;  // text inputs and text outputs
  std::vector<int> ints;                 // integers in argument order
  std::vector<std::vector<int>> arrays;  // integer arrays, in and out
  double real = 0;
  double seconds = 0;
  char* text(size_t i) { return texts[i].data(); }
};

struct Routine {
  int slot;  // feature slot, or -78 for base slot 78, 0 for a driver command
  std::vector<Arg> args;
  // Calls the slot routine with the frame; the result is printed when
  // `prints_result` is set.
  std::function<int(Frame&)> call;
  bool prints_result = false;
};

template <class F>
F feat(int slot) {
  return call_slot<F>(CallTable::Feature, slot);
}

constexpr int kListWidth = 320;
constexpr int kNameWidth = 32;

std::map<std::string, Routine> routines() {
  std::map<std::string, Routine> r;
  using T = int&;
  r["csa_init"] = {5, {}, [](Frame&) { feat<void (*)()>(5)(); return 0; }};
  r["csa_attach_id"] = {6, {{Text, 16}}, [](Frame& f) { feat<void (*)(const char*, int)>(6)(f.text(0), 16); return 0; }};
  r["csa_shutdown"] = {7, {}, [](Frame&) { return feat<int (*)()>(7)(); }, true};
  r["dbi_connect"] = {8, {{List, kListWidth}, {Int}, {Out}}, [](Frame& f) {
    feat<void (*)(const char*, int, const int&, T)>(8)(f.text(0), kListWidth, f.ints[0], f.ints[1]);
    return 0;
  }};
  r["dbi_disconnect"] = {9, {{Text, kNameWidth}}, [](Frame& f) {
    feat<void (*)(const char*, int)>(9)(f.text(0), kNameWidth);
    return 0;
  }};
  r["dbi_commit_all"] = {10, {}, [](Frame&) { feat<void (*)()>(10)(); return 0; }};
  r["dbi_rollback_all"] = {11, {}, [](Frame&) { feat<void (*)()>(11)(); return 0; }};
  for (auto [name, slot] : {std::pair{"dbi_rollback", 12}, std::pair{"dbi_commit", 13}}) {
    const int s = slot;
    r[name] = {s, {{Text, kNameWidth}, {Out}}, [s](Frame& f) {
      return feat<int (*)(const char*, int, T)>(s)(f.text(0), kNameWidth, f.ints[0]);
    }};
  }
  r["dbi_control_all"] = {14, {{Int}, {Int}, {Out}}, [](Frame& f) {
    return feat<int (*)(const int&, const int&, T)>(14)(f.ints[0], f.ints[1], f.ints[2]);
  }};
  r["dbi_control"] = {15, {{Text, kNameWidth}, {Int}, {Int}, {Out}}, [](Frame& f) {
    return feat<int (*)(const char*, int, const int&, const int&, T)>(15)(f.text(0), kNameWidth, f.ints[0],
                                                                          f.ints[1], f.ints[2]);
  }};
  r["dbi_noop3"] = {63, {{InOut}, {InOut}, {InOut}}, [](Frame& f) {
    feat<void (*)(void*, void*, void*)>(63)(&f.ints[0], &f.ints[1], &f.ints[2]);
    return 0;
  }};
  r["dbi_noop4"] = {64, {{InOut}, {InOut}, {InOut}, {InOut}}, [](Frame& f) {
    feat<void (*)(void*, void*, void*, void*)>(64)(&f.ints[0], &f.ints[1], &f.ints[2], &f.ints[3]);
    return 0;
  }};
  r["dbi_sql_open"] = {16, {{Out}, {Text, 33}, {Text, 4098}, {Out}, {Out}}, [](Frame& f) {
    feat<void (*)(T, const char*, int, const char*, int, T, T)>(16)(f.ints[0], f.text(0), 33, f.text(1), 4098,
                                                                    f.ints[1], f.ints[2]);
    return 0;
  }};
  r["dbi_sql_column"] = {17, {{Int}, {Int}, {OutText, 33}, {OutInts, 5}}, [](Frame& f) {
    feat<void (*)(const int&, const int&, char*, int, int*)>(17)(f.ints[0], f.ints[1], f.text(0), 33,
                                                                 f.arrays[0].data());
    return 0;
  }};
  r["dbi_sql_blob_locator"] = {18, {{Int}, {Int}, {Int}, {Text, 160}, {Out}}, [](Frame& f) {
    feat<void (*)(const int&, const int&, const int&, const char*, int, T)>(18)(f.ints[0], f.ints[1], f.ints[2],
                                                                                f.text(0), 160, f.ints[3]);
    return 0;
  }};
  r["dbi_sql_fetch"] = {19, {{Int}, {Out}}, [](Frame& f) {
    return feat<int (*)(const int&, T)>(19)(f.ints[0], f.ints[1]);
  }};
  r["dbi_sql_value"] = {20, {{Int}, {Int}, {Ints, 5}, {OutReal}, {OutText, 321}}, [](Frame& f) {
    feat<void (*)(const int&, const int&, const int*, double&, char*, int)>(20)(f.ints[0], f.ints[1],
                                                                                f.arrays[0].data(), f.real,
                                                                                f.text(0), 321);
    return 0;
  }};
  r["dbi_sql_close"] = {21, {{Int}}, [](Frame& f) {
    feat<void (*)(const int&)>(21)(f.ints[0]);
    return 0;
  }};
  r["CsaCheckForCallback"] = {-78, {}, [](Frame&) {
    call_slot<void (*)()>(CallTable::Base, 78)();
    return 0;
  }};
  r["serve"] = {0, {{Seconds}}, [](Frame& f) {
    auto serve = call_slot<void (*)()>(CallTable::Base, 78);
    for (double t = 0; t < f.seconds; t += 0.1) {
      serve();
      usleep(100000);
    }
    return 0;
  }};
  r["sleep"] = {0, {{Seconds}}, [](Frame& f) {
    usleep(static_cast<useconds_t>(f.seconds * 1e6));
    return 0;
  }};
  return r;
}

[[noreturn]] void usage() {
  std::fprintf(stderr, "usage: dbi_script [--attach PID] FILE\n");
  std::exit(2);
}

std::string where(const std::string& file, const script::Call& c) {
  return file + ":" + std::to_string(c.line) + ": " + c.name + ": ";
}

// Checks a call's arguments against the routine; "" when they fit.
std::string check(const Routine& r, const script::Call& c) {
  if (c.args.size() != r.args.size())
    return "takes " + std::to_string(r.args.size()) + " arguments, " + std::to_string(c.args.size()) + " given";
  for (size_t i = 0; i < r.args.size(); ++i) {
    const Value& v = c.args[i];
    const std::string n = "argument " + std::to_string(i + 1);
    if (v.kind == Value::Handle) continue;  // checked when resolved
    switch (r.args[i].kind) {
      case Text:
        if (v.kind != Value::Text) return n + ": a \"text\" expected";
        if (v.text.size() > static_cast<size_t>(r.args[i].width))
          return n + ": longer than " + std::to_string(r.args[i].width) + " characters";
        break;
      case List:
        if (v.kind != Value::Array) return n + ": a [\"text\", ...] list expected";
        for (const Value& e : v.items)
          if (e.kind != Value::Text || e.text.size() > static_cast<size_t>(r.args[i].width))
            return n + ": list entries are texts of at most " + std::to_string(r.args[i].width) + " characters";
        break;
      case Int:
      case InOut:
        if (v.kind != Value::Number || !v.integral) return n + ": an integer expected";
        break;
      case Out:
      case OutText:
      case OutInts:
      case OutReal:
        if (v.kind != Value::Output) return n + ": '?' expected";
        break;
      case Ints:
        if (v.kind != Value::Array || v.items.size() != static_cast<size_t>(r.args[i].width))
          return n + ": an array of " + std::to_string(r.args[i].width) + " integers expected";
        for (const Value& e : v.items)
          if (e.kind != Value::Number || !e.integral) return n + ": an array of integers expected";
        break;
      case Seconds:
        if (v.kind != Value::Number || v.number < 0) return n + ": seconds expected";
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

std::vector<Value> run_call(const Routine& r, const script::Call& c, script::Handles& handles) {
  Frame f;
  // Outputs in argument order: which store and which index.
  struct Output {
    Kind kind;
    size_t index;
  };
  std::vector<Output> outputs;
  for (size_t i = 0; i < r.args.size(); ++i) {
    const Value& v = handles.resolve(c.args[i]);
    const Arg& a = r.args[i];
    switch (a.kind) {
      case Text:
        f.texts.emplace_back();
        pad(f.texts.back(), v.text, a.width);
        break;
      case List:
        f.texts.emplace_back();
        for (const Value& e : v.items) pad(f.texts.back(), e.text, a.width);
        if (v.items.empty()) pad(f.texts.back(), "", a.width);
        break;
      case Int: f.ints.push_back(static_cast<int>(v.number)); break;
      case Out:
      case InOut:
        outputs.push_back({Out, f.ints.size()});
        f.ints.push_back(a.kind == InOut ? static_cast<int>(v.number) : 0);
        break;
      case Seconds: f.seconds = v.number; break;
      case Ints:
        f.arrays.emplace_back();
        for (const Value& e : v.items) f.arrays.back().push_back(static_cast<int>(e.number));
        break;
      case OutText:
        outputs.push_back({OutText, f.texts.size()});
        f.texts.emplace_back(static_cast<size_t>(a.width), ' ');
        break;
      case OutInts:
        outputs.push_back({OutInts, f.arrays.size()});
        f.arrays.emplace_back(static_cast<size_t>(a.width), 0);
        break;
      case OutReal: outputs.push_back({OutReal, 0}); break;
    }
  }
  const int result = r.call(f);
  std::vector<Value> out;
  for (const Output& o : outputs) {
    if (o.kind == Out) {
      out.push_back(script::number(f.ints[o.index]));
    } else if (o.kind == OutReal) {
      out.push_back(script::number(f.real));
    } else if (o.kind == OutText) {
      const std::vector<char>& t = f.texts[o.index];
      out.push_back(script::text(std::string(t.begin(), t.end())));
    } else {
      Value a;
      a.kind = Value::Array;
      for (int n : f.arrays[o.index]) a.items.push_back(script::number(n));
      out.push_back(a);
    }
  }
  if (r.prints_result) out.push_back(script::number(result));
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  std::string attach, file;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--attach") == 0 && i + 1 < argc) attach = argv[++i];
    else if (file.empty() && argv[i][0] != '-') file = argv[i];
    else usage();
  }
  if (file.empty()) usage();
  const std::map<std::string, Routine> table = routines();
  std::vector<script::Call> calls;
  try {
    calls = script::read_script(file);
  } catch (const script::Error& e) {
    std::fprintf(stderr, "dbi_script: %s\n", e.what());
    return 2;
  }
  for (const script::Call& c : calls) {
    auto it = table.find(c.name);
    std::string problem = it == table.end() ? "no such routine" : check(it->second, c);
    if (!problem.empty()) {
      std::fprintf(stderr, "dbi_script: %s%s\n", where(file, c).c_str(), problem.c_str());
      return 2;
    }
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
  for (const script::Call& c : calls) {
    std::vector<Value> out;
    try {
      out = run_call(table.at(c.name), c, handles);
    } catch (const script::Error& e) {
      std::fprintf(stderr, "dbi_script: %s%s\n", where(file, c).c_str(), e.what());
      rc = 2;
      break;
    }
    std::string line = c.name + ":";
    for (const Value& v : out) line += " " + script::show(v);
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    if (!c.keep.empty() && !out.empty()) handles.keep(c.keep, out.front());
  }
  feat<int (*)()>(7)();
  return rc;
}
