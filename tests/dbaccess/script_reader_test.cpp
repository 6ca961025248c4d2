// The shared script reader of the test drivers.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "support/script.h"

using script::Value;

TEST(ScriptReader, ReadsCallsAndValues) {
  script::Call c = script::parse_line(
      "dbi_connect [\"db1\", \"srv\" , \"a \\\"q\\\"\"] 3 -2.5 ? word $h => $conn", 7);
  EXPECT_EQ(c.line, 7);
  EXPECT_EQ(c.name, "dbi_connect");
  ASSERT_EQ(c.args.size(), 6u);
  EXPECT_EQ(c.args[0].kind, Value::Array);
  ASSERT_EQ(c.args[0].items.size(), 3u);
  EXPECT_EQ(c.args[0].items[2].text, "a \"q\"");
  EXPECT_EQ(c.args[1].kind, Value::Number);
  EXPECT_TRUE(c.args[1].integral);
  EXPECT_EQ(c.args[2].number, -2.5);
  EXPECT_FALSE(c.args[2].integral);
  EXPECT_EQ(c.args[3].kind, Value::Output);
  EXPECT_EQ(c.args[4].kind, Value::Word);
  EXPECT_EQ(c.args[5].kind, Value::Handle);
  EXPECT_EQ(c.args[5].text, "h");
  EXPECT_EQ(c.keep, "conn");

  EXPECT_TRUE(script::parse_line("   # a comment", 1).name.empty());
  EXPECT_TRUE(script::parse_line("", 1).name.empty());
  EXPECT_EQ(script::parse_line("empty []", 1).args[0].items.size(), 0u);
}

TEST(ScriptReader, RefusesMalformedLines) {
  for (const char* bad : {"f \"open", "f [1, 2", "f [1 2]", "f => conn", "f 1 => $a 2", "f %", "f $"}) {
    EXPECT_THROW(script::parse_line(bad, 3), script::Error) << bad;
  }
  try {
    script::parse_line("f [1 2]", 12);
  } catch (const script::Error& e) {
    EXPECT_EQ(std::string(e.what()).rfind("line 12: ", 0), 0u) << e.what();
  }
}

TEST(ScriptReader, ShowsOutputsTheCommonWay) {
  EXPECT_EQ(script::show(script::text("abc   ")), "\"abc\"");
  EXPECT_EQ(script::show(script::number(-5)), "-5");
  EXPECT_EQ(script::show(script::number(0.25)), "0.25");
  // Numbers that are not whole print as "%.10g" does, whichever way they
  // are converted; whole ones below 1e15 print all their digits.
  for (double n : {0.1, -0.375, 1.0 / 3, 2.0 / 3, 1e-4, 9.9999999995e-5, 0.00012, 123456.75, 99999999.95, 999999999.5,
                   9999999999.5, 1e-7, -2.5e-300, 5e-324, 2.2250738585072014e-308, 1.5e20, 1e15, 1.7976931348623157e308}) {
    char want[64];
    std::snprintf(want, sizeof want, "%.10g", n);
    EXPECT_EQ(script::show(script::number(n)), want) << n;
  }
  EXPECT_EQ(script::show(script::number(123456789012345)), "123456789012345");
  EXPECT_EQ(script::show(script::number(-0.0)), "-0");
  script::Handles h;
  h.keep("n", script::number(4));
  Value ref;
  ref.kind = Value::Handle;
  ref.text = "n";
  EXPECT_EQ(h.resolve(ref).number, 4);
  ref.text = "missing";
  EXPECT_THROW(h.resolve(ref), script::Error);
}

// Lines that repeat are given again without parsing, each with its own
// line number; a changed line between them is read afresh, and a bad line
// after good copies of it is still refused with its number.
TEST(ScriptReader, RepeatedLinesKeepTheirNumbers) {
  const std::string path = (std::filesystem::temp_directory_path() / "script_reader_repeat.txt").string();
  {
    std::ofstream out(path);
    out << "f $c ?\ng $c [1, 2] \"t\" ?\nf $c ?\n\n# note\ng $c [1, 2] \"t\" ?\ng $c [1, 3] \"t\" ?\nf $c ?\nf $c [\n";
  }
  script::CallReader reader(path);
  struct Seen {
    int line;
    std::string shown;
    bool repeated;
  };
  std::vector<Seen> seen;
  auto show_call = [](const script::Call& c) {
    std::string s = c.name;
    for (const Value& v : c.args) s += " " + script::show(v);
    return s;
  };
  try {
    while (const script::Call* c = reader.next()) seen.push_back({c->line, show_call(*c), reader.repeated()});
    ADD_FAILURE() << "the unclosed array was not refused";
  } catch (const script::Error& e) {
    EXPECT_NE(std::string(e.what()).find(":9: "), std::string::npos) << e.what();
  }
  std::remove(path.c_str());
  ASSERT_EQ(seen.size(), 6u);
  const Seen expect[] = {{1, "f $c ?", false},          {2, "g $c [1, 2] \"t\" ?", false},
                         {3, "f $c ?", true},           {6, "g $c [1, 2] \"t\" ?", true},
                         {7, "g $c [1, 3] \"t\" ?", false}, {8, "f $c ?", true}};
  for (size_t i = 0; i < seen.size(); ++i) {
    EXPECT_EQ(seen[i].line, expect[i].line) << i;
    EXPECT_EQ(seen[i].shown, expect[i].shown) << i;
    EXPECT_EQ(seen[i].repeated, expect[i].repeated) << i;
  }
}

// A pass that looks at each distinct line once passes over a loop written
// out (here across several read blocks) in long runs, yet gives a line
// that differs inside it, and a bad line after it, with their numbers.
TEST(ScriptReader, DistinctLinesOfALongLoop) {
  const std::string path = (std::filesystem::temp_directory_path() / "script_reader_loop.txt").string();
  const int rows = 30000, changed = 17001;  // a loop pass of 3 lines, one of them written otherwise once
  {
    std::ofstream out(path);
    out << "open ? => $c\n";
    for (int i = 0; i < rows; ++i) {
      out << "fetch $c ?\n" << (3 * i + 3 == changed ? "value $c 2 ?\n" : "value $c 1 ?\n") << "\n";
      if (i == 20000) out << "# a note\n";
    }
    out << "value $c [\n";
  }
  script::CallReader reader(path);
  std::vector<std::pair<int, std::string>> seen;
  try {
    while (const script::Call* c = reader.next_new()) seen.emplace_back(c->line, script::show(c->args[0]) + " " + c->name);
    ADD_FAILURE() << "the unclosed array was not refused";
  } catch (const script::Error& e) {
    EXPECT_NE(std::string(e.what()).find(":" + std::to_string(2 + 3 * rows + 1) + ": "), std::string::npos) << e.what();
  }
  std::remove(path.c_str());
  const std::vector<std::pair<int, std::string>> expect = {
      {1, "? open"}, {2, "$c fetch"}, {3, "$c value"}, {changed, "$c value"}};
  EXPECT_EQ(seen, expect);
}
