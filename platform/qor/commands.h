// Command tables of the stand-in host: every command of every program with
// its arguments in the order the program reads them.
#pragma once
#include <string>
#include <utility>
#include <vector>

enum class ArgKind { Text, Integer, Double, GridEnv, Relates };

struct ArgSpec {
  ArgKind kind;
  std::string name;      // shown in the usage line
  bool optional = false; // a trailing argument that may be left out
  std::string fallback;  // its value when left out
  // Keywords accepted in place of an integer (name, value).
  std::vector<std::pair<std::string, int>> keywords;
};

struct CommandSpec {
  std::string program;  // kestrel, rundle, tollan
  std::string name;     // upper case
  int number = 0;       // command number written first (kestrel), 0 none
  std::vector<ArgSpec> args;
  std::string summary;
};

const std::vector<CommandSpec>& command_table();
// The command of a program by name (case-blind), or nullptr.
const CommandSpec* find_command(const std::string& program, const std::string& name);
bool known_program(const std::string& program);
// "Usage: qor PROGRAM COMMAND ARG... [options]"
std::string usage_line(const CommandSpec& c);
// GRIDIMAGE's image type, and its option checked against the type: empty
// when the type is one of the table (or user-defined) and defines the
// option (or takes any value), else the refusal naming the types or the
// options the type has.
std::string image_option_refused(int type, int option);
