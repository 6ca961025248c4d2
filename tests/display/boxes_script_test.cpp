// The progress box, the choice box, button forms and the tool bar in whole
// runs of display_script, driven through the routine-style entries with
// blank-padded texts; the tool bar's picture read back by netpbm.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// The script is written to the test's own directory and the program runs there, so file names
// inside a script, such as t.png, are relative to it.
RunResult run_script(const TempDir& dir, const std::string& script) {
  write_file(dir / "s.txt", script);
  return run({bin("display_script").string(), "s.txt"}, dir.path());
}

// Boxes are hidden while lines go in, so that the runs do not repaint them.
std::string lines(int from, int to) {
  // Both ends are included, so lines(1, 36) adds 36 lines and matches statuses(..., 36) in the
  // expected output.
  std::string s;
  for (int i = from; i <= to; ++i) s += "f77.ADDPROGRESSLINE 7 \"line " + std::to_string(i) + "\" 12\n";
  return s;
}

std::string statuses(const std::string& status, int count) {
  std::string s;
  for (int i = 0; i < count; ++i) s += "f77.ADDPROGRESSLINE: " + status + "\n";
  return s;
}

TEST(BoxScripts, TheProgressBoxWaitsOnceAtItsThirtySixthLine) {
  TempDir dir("progress");
  // The Continue press is scripted input: the first 35 lines leave it
  // alone, the 36th waits for it, the 37th and later return at once.
  RunResult r = run_script(dir, "f77.OPENPROGRESS\ntoolkit.progress_box => $box\nw32.show $box 0\n"
                                "w32.command $box 1003\n" + lines(1, 36) +
                                "toolkit.clock\n" + lines(37, 38) + "w32.command $box 1004\n"
                                "f77.PAUSEPROGRESS\n" + lines(39, 39));
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // The comparison starts behind the first "w32.command: 1" and its line end, 15 characters, which
  // leaves out the output of opening the box. From there on the text must match exactly, so a
  // second wait or an extra message would show.
  EXPECT_EQ(r.out.substr(r.out.find("w32.command: 1\n") + 15),
            statuses("0", 36) + "toolkit.clock: 0\n" + statuses("0", 2) +
                "w32.command: 1\nf77.PAUSEPROGRESS:\n" + statuses("-2", 1));
}

TEST(BoxScripts, QuitEndsTheProgressBox) {
  TempDir dir("quit");
  // Quit at the 36th line; then Quit pressed while lines are added in a
  // new box: the line that takes the press still counts, the next finds
  // no box.
  RunResult r = run_script(dir, "f77.OPENPROGRESS\ntoolkit.progress_box => $box\nw32.show $box 0\n"
                                "w32.command $box 1004\n" + lines(1, 37) +
                                "f77.OPENPROGRESS\ntoolkit.progress_box => $again\nw32.show $again 0\n" +
                                lines(1, 2) +
                                "toolkit.post $again WM_COMMAND 1004 0\n" + lines(3, 4));
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // The 36th line takes the waiting Quit and itself answers -2, as does the 37th, which finds no
  // box.
  std::string want = "w32.command: 1\n" + statuses("0", 35) + statuses("-2", 2);
  EXPECT_NE(r.out.find(want), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("toolkit.post: 1\n" + statuses("0", 1) + statuses("-2", 1)),
            std::string::npos)
      << r.out;
}

// The box is opened three times for owner form 7, and each ending is read through the form's own
// wait: a double click on a string, OK without a selection, and the close box.
TEST(BoxScripts, TheChoiceBoxAnswersItsOwnerForm) {
  TempDir dir("choice");
  RunResult r = run_script(
      dir,
      "f77.CREATEFORM 7 \"Owner\" 5 5 {0, 0, 0, 0, 0, 0, 0} {0, 0, 0} 0\n"
      "f77.ADDCHOICE \"Pick a layer\" 20 -1 12\n"
      "f77.ADDCHOICE \"roads\" 8 0 5\nf77.ADDCHOICE \"rivers\" 8 0 6\nf77.ADDCHOICE \"lakes\" 8 0 5\n"
      "f77.OPENCHOICE 0 50 7\ntoolkit.choice_box => $box\nw32.window_rect $box\nw32.text $box\n"
      "w32.child $box 1101 => $list\nw32.dblclick $list 5 40\nf77.WAITFORM\n"
      "f77.OPENCHOICE 0 0 7\ntoolkit.choice_box => $box\nw32.window_rect $box\nw32.text $box\n"
      "w32.command $box 1102\nf77.WAITFORM\n"
      "f77.OPENCHOICE 30 0 7\ntoolkit.choice_box => $box\n"
      "toolkit.post $box WM_SYSCOMMAND SC_CLOSE 0\nf77.WAITCODE\ntoolkit.choice_box\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  std::istringstream in(r.out);
  std::vector<std::string> out;
  for (std::string l; std::getline(in, l);) out.push_back(l);
  // Finds the nth output line, counted from 0, that begins with the given text. When there is none
  // it returns an empty string, so the comparison fails with a message instead of reading past the
  // end.
  auto line = [&](const std::string& start, int nth) {
    for (const std::string& l : out)
      if (l.rfind(start, 0) == 0 && nth-- == 0) return l;
    return std::string();
  };
  EXPECT_EQ(line("f77.OPENCHOICE", 0), "f77.OPENCHOICE: 0");
  // The position 0, 50 is used as given, since only 0, 0 asks for centring; the 24 characters
  // compared stop before the right and bottom edges, which depend on the box's size.
  EXPECT_EQ(line("w32.window_rect", 0).substr(0, 24), "w32.window_rect: [0, 50,");
  EXPECT_EQ(line("w32.text", 0), "w32.text: 12 \"Pick a layer\"");
  // The answer holds the number of the string, counted from 1, and then the owner form.
  EXPECT_EQ(line("f77.WAITFORM", 0), "f77.WAITFORM: 3 7 0") << "the third string";
  // Centred: the box's rectangle halves the screen's 1024 x 768.
  std::istringstream rect(line("w32.window_rect", 1).substr(17));
  char c = 0;
  int l = 0, t = 0, right = 0, b = 0;
  rect >> c >> l >> c >> t >> c >> right >> c >> b;
  EXPECT_NEAR(l + right, 1024, 1);
  EXPECT_NEAR(t + b, 768, 1);
  EXPECT_EQ(line("w32.text", 1), "w32.text: 0 \"\"") << "the title was taken";
  EXPECT_EQ(line("f77.WAITFORM", 1), "f77.WAITFORM: -99 7 0") << "OK without a selection";
  EXPECT_EQ(line("f77.WAITCODE", 0), "f77.WAITCODE: 0 7") << "the close box";
  // Closing leaves no choice box behind, so its handle reads 0.
  EXPECT_EQ(out.back(), "toolkit.choice_box: 0");
}

// The two buttons are added first and then taken up by the form that is opened. A click on the
// second must reach the wait, and closing the form must make its rectangle unknown.
TEST(BoxScripts, ButtonFormsAnswerTheirButtonsAndPlaceThemselves) {
  TempDir dir("buttons");
  RunResult r = run_script(
      dir,
      "f77.ADDFORMBUTTON \"Roads\" 10 0 5\nf77.ADDFORMBUTTON \"Rivers\" 10 0 6\n"
      "f77.OPENBUTTONFORM 0 5 \"Layers\" 10 6 1 {0, 0, 0, 0, 0, 0, 0} {0, 0, 0}\n"
      "f77.GETFORMRECT 5\nwidget.form_window 5 => $f\nw32.child $f 2 => $b\n"
      "w32.click $b 3 3\nf77.WAITFORM\nf77.CLOSEBUTTONFORM 5\nf77.GETFORMRECT 5\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("f77.OPENBUTTONFORM: 0 {13, 0, 0, -1, 13, 0, 0} {0, 0, 0}\n"),
            std::string::npos)
      << "mode 1: right at the top of the screen\n" << r.out;
  size_t at = r.out.find("f77.GETFORMRECT: ");
  ASSERT_NE(at, std::string::npos);
  // This reads the first of the two rectangle answers, the one from before the close. The form's
  // width is not fixed here, so its right edge x + w is compared with the screen's width.
  std::istringstream rect(r.out.substr(at + 17));
  int x = 0, y = 0, w = 0, h = 0;
  rect >> x >> y >> w >> h;
  EXPECT_EQ(x + w, 1024);
  EXPECT_EQ(y, 0);
  // 2 is the button clicked, Rivers, and 5 the form it stands on.
  EXPECT_NE(r.out.find("f77.WAITFORM: 2 5 1001\n"), std::string::npos) << r.out;
  // After the close the position reads -99999 and the size 0, which tells a missing form from one
  // at the screen's corner.
  EXPECT_NE(r.out.find("f77.GETFORMRECT: -99999 -99999 0 0\n"), std::string::npos) << r.out;
}

TEST(BoxScripts, TheToolBarIsButtonFaceWithADarkBottomLine) {
  if (!have_tool("pngtopnm") || !have_tool("pnmtoplainpnm")) GTEST_SKIP() << "netpbm is not installed";
  TempDir dir("toolbar");
  // The messages are pumped before the picture is saved, so that pending painting is done by then.
  RunResult r = run_script(dir,
                           "f77.CREATEFORM 3 \"Tools\" 5 5 {0, 0, 0, 0, 0, 0, 0} {1, 200, 120} 0\n"
                           "f77.SHOWFORM\ntoolkit.toolbar_create 3 40 12\n"
                           "toolkit.toolbar_window 3 => $t\nw32.pump\nw32.save_client $t \"t.png\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  // The shell reports only the status of the last command in the pipe, so the picture's header is
  // checked as well.
  RunResult p = run({"/bin/sh", "-c", "pngtopnm t.png | pnmtoplainpnm"}, dir.path());
  ASSERT_EQ(p.exit_code, 0) << p.err;
  std::istringstream in(p.out);
  std::string magic;
  int width = 0, height = 0, maxval = 0;
  in >> magic >> width >> height >> maxval;
  // P3 is the plain colour format, three numbers a pixel. The loop below reads triples, so a grey
  // format with one number a pixel would put it out of step.
  ASSERT_EQ(magic, "P3");
  EXPECT_GT(width, 0);
  ASSERT_EQ(height, 12);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      int red = 0, green = 0, blue = 0;
      in >> red >> green >> blue;
      // Of the 12 rows, 0 to 10 are the grey 192 in all three colours and row 11 is black.
      const int want = y == height - 1 ? 0 : 192;
      ASSERT_EQ(red, want) << x << "," << y;
      ASSERT_EQ(green, want) << x << "," << y;
      ASSERT_EQ(blue, want) << x << "," << y;
    }
}

// The title is passed with length 8, and the 8 in the answer counts its three trailing blanks,
// although the printed text ends at "Title". The widget takes only 3 of the 6 characters given,
// and reading it back overwrites just the first 3 of the 10 in the caller's text, so the z's after
// them remain.
TEST(BoxScripts, BlankPaddedTextsKeepTheirBlanksUpToTheirLengths) {
  TempDir dir("texts");
  RunResult r = run_script(dir,
                           "f77.CREATEFORM 3 \"Title\" 8 100 {0, 0, 0, 0, 0, 0, 0} {0, 0, 0} 0\n"
                           "widget.form_window 3 => $f\nw32.text $f\n"
                           "f77.CREATEWIDGET 3 \"\" 0 0 \"\" 0 0 10 10 0 0 0 1 1 1 0 5\n"
                           "f77.SETWIDGETVALUE \"abcdef\" 6 3 5 3\n"
                           "f77.GETWIDGETVALUE \"zzzzzzzzzz\" 10 10 5 3\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  EXPECT_NE(r.out.find("w32.text: 8 \"Title\"\n"), std::string::npos) << "blanks kept\n" << r.out;
  EXPECT_NE(r.out.find("f77.GETWIDGETVALUE: 0 3 \"abczzzzzzz\"\n"), std::string::npos) << r.out;
}

}  // namespace
