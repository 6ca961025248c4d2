// The shared script reader of the test drivers.
#include <gtest/gtest.h>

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
  script::Handles h;
  h.keep("n", script::number(4));
  Value ref;
  ref.kind = Value::Handle;
  ref.text = "n";
  EXPECT_EQ(h.resolve(ref).number, 4);
  ref.text = "missing";
  EXPECT_THROW(h.resolve(ref), script::Error);
}
