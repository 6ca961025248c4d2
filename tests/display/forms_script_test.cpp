// Forms in whole runs of display_script: a form laid out on the grid and
// fitted around its controls, saved as PNG and read back independently;
// its events from scripted input; a bitmap file read and saved as PNG
// against netpbm's reading of the same file.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

using namespace testsupport;

namespace {

// The script is saved as s.txt in the test's own directory, and the program runs with that
// directory as its working directory. Plain names in a script, such as form.png or mark.xbm,
// therefore resolve to files the test can write beforehand or read afterwards.
RunResult run_script(const TempDir& dir, const std::string& script) {
  write_file(dir / "s.txt", script);
  return run({bin("display_script").string(), "s.txt"}, dir.path());
}

// Each expected line is searched for on its own, so neither order nor repetition is checked. The
// match is anchored only by the newline at its end: a longer line that ends in the same words
// passes too.
void expect_lines(const std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& l : lines) EXPECT_NE(out.find(l + "\n"), std::string::npos) << l << "\n" << out;
}

// A PNG read by netpbm as one value a pixel: 1 for black. Empty when the
// tools are missing or fail.
std::vector<int> black_pixels(const TempDir& dir, const std::string& command, int* width,
                              int* height) {
  // The shell is needed for the pipe, and the exit code it reports is that of the last command,
  // pnmtoplainpnm.
  RunResult r = run({"/bin/sh", "-c", command + " | pnmtoplainpnm"}, dir.path());
  if (r.exit_code != 0) return {};
  std::istringstream in(r.out);
  std::string magic;
  int maxval = 1;
  in >> magic >> *width >> *height;
  // A plain PBM header (P1) has no maximum value; reading one there would swallow pixels.
  if (magic != "P1") in >> maxval;
  std::vector<int> out;
  for (int i = 0; i < *width * *height; ++i) {
    if (magic == "P1") {
      // Plain PBM digits may stand without blanks between them, so they are read one character at
      // a time. As an int, a run such as 0110 would be taken for a single number.
      char digit = 0;
      in >> digit;
      out.push_back(digit == '1');
    } else {
      // Any other header is read as three samples a pixel, and a pixel counts as black only when
      // all three are zero.
      int red = 0, green = 0, blue = 0;
      in >> red >> green >> blue;
      out.push_back(red + green + blue == 0);
    }
  }
  return out;
}

// The first rectangle printed as `line` followed by "[l, t, r, b]".
std::vector<int> printed_rect(const std::string& out, const std::string& line) {
  size_t at = out.find(line);
  std::vector<int> v;
  if (at == std::string::npos) return v;
  std::istringstream in(out.substr(at + line.size()));
  char c = 0;
  int n = 0;
  in >> c;
  // Each turn takes a number and then the comma or bracket behind it. Reading stops at the first
  // thing that is not a number, so a malformed line yields fewer than four values, which the
  // callers catch by asserting the size.
  for (int k = 0; k < 4 && in >> n; ++k) {
    v.push_back(n);
    in >> c;
  }
  return v;
}

bool have_netpbm() { return have_tool("pngtopnm") && have_tool("pnmtoplainpnm") && have_tool("xbmtopbm"); }

}  // namespace

// The controls start with a dummy rectangle. The fit_place calls put them on the grid,
// fit_add_item registers them, and fit_form_window arranges them and sizes the form, so the
// picture and the rectangles must be taken after that call.
TEST(FormScripts, AFittedFormShowsItsControlsWhereTheirRectanglesSay) {
  TempDir dir("form");
  RunResult r = run_script(
      dir,
      "widget.create_form 3 \"Find\" \"Courier New\" 10 0 {0, 0, 200, 100}\n"
      "widget.form_window 3 => $f\n"
      "widget.form_units 3\n"
      "widget.create_control 6 3 1 \"Name\" 0 {0, 0, 4, 4}\n"
      "widget.create_control 7 3 2 \"\" 0 {0, 0, 4, 4}\n"
      "widget.create_control 3 3 3 \"One\" 0x20000 {0, 0, 4, 4}\n"
      "widget.create_control 3 3 4 \"Two\" 0 {0, 0, 4, 4}\n"
      "widget.create_control 1 3 5 \"OK\" 0 {0, 0, 4, 4}\n"
      "widget.create_control 0 3 6 \"Cancel\" 0 {0, 0, 4, 4}\n"
      "widget.create_control 0 3 6 \"Again\" 0 {0, 0, 4, 4}\n"
      "widget.control_window 3 1 => $label\n"
      "widget.control_window 3 2 => $edit\n"
      "widget.control_window 3 3 => $one\n"
      "widget.control_window 3 4 => $two\n"
      "widget.control_window 3 5 => $ok\n"
      "widget.control_window 3 6 => $cancel\n"
      "widget.fit_place_label $label 6 13 1 1 6 \"Name\"\n"
      "widget.fit_place_edit $edit 6 13 1 8 10\n"
      "widget.fit_place_radio $one 6 13 2 1 3 \"One\"\n"
      "widget.fit_place_radio $two 6 13 2 1 3 \"Two\"\n"
      "widget.fit_place_button $ok 6 13 3 1 4 \"OK\"\n"
      "widget.fit_place_button $cancel 6 13 3 12 4 \"Cancel\"\n"
      "widget.fit_add_item $label 1 1 1\n"
      "widget.fit_add_item $edit 0 2 2\n"
      "widget.fit_add_item $one 6 3 3\n"
      "widget.fit_add_item $two 6 4 3\n"
      "widget.fit_add_item $ok 2 5 5\n"
      "widget.fit_add_item $cancel 2 6 6\n"
      "widget.fit_form_window 3\n"
      "widget.fit_form 6 13 1\n"
      "widget.show_form 3 1\n"
      "w32.menu $f 3005\n"
      "widget.wait_for_form_event\n"
      "w32.save_frame $f \"form.png\"\n"
      "w32.window_rect $f\n"
      "w32.window_rect $ok\n"
      "w32.window_rect $cancel\n"
      "w32.key $edit 0x0D\n"
      "widget.wait_for_form_event\n"
      "w32.key $one 0x0D\n"
      "widget.wait_for_form_event\n"
      "w32.key $two 0x27\n"
      "w32.menu $f 3001\n"
      "widget.wait_for_form_event\n"
      "widget.control_check 3 3\n"
      "widget.set_control_text 3 9 \"none\"\n"
      "widget.close_form 3\n"
      "widget.form_window 3\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  expect_lines(r.out, {
      "widget.form_units: 1 6 13",
      "widget.create_control: 0",  // a second control of id 6
      "widget.fit_form_window: 1",
      "widget.fit_form: 0 {0, 0, 0, 0}",  // the items were forgotten by the fit
      "widget.wait_for_form_event: 3 5 0",
      "widget.wait_for_form_event: 3 2 1000",  // Enter in the edit field
      "widget.wait_for_form_event: 3 5 1001",  // Enter elsewhere: the default button
      "widget.wait_for_form_event: 3 1 0",
      "widget.control_check: 1 1",  // Right from the last radio button wrapped to the first
      "widget.set_control_text: 0",
      "widget.form_window: 0 0",
  });
  // The text checks above have already run, so a machine without netpbm skips only the comparison
  // with the picture.
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  int width = 0, height = 0;
  std::vector<int> black = black_pixels(dir, "pngtopnm form.png", &width, &height);
  // The script prints the form's rectangle first, then those of OK and Cancel; the searches below
  // rely on that order.
  std::vector<int> form = printed_rect(r.out, "w32.window_rect: ");
  ASSERT_EQ(form.size(), 4u);
  EXPECT_EQ(width, form[2] - form[0]);
  EXPECT_EQ(height, form[3] - form[1]);
  ASSERT_EQ(black.size(), static_cast<size_t>(width) * height);
  // Both buttons' frames lie on their rectangles, inside the fitted form.
  size_t at = r.out.find("w32.window_rect: ");
  for (int button = 0; button < 2; ++button) {
    // Searching from one past the last match steps to the next printed rectangle: OK on the first
    // turn, Cancel on the second.
    at = r.out.find("w32.window_rect: ", at + 1);
    std::vector<int> b = printed_rect(r.out.substr(at), "w32.window_rect: ");
    ASSERT_EQ(b.size(), 4u);
    // Window rectangles are in screen coordinates, so the form's corner is subtracted to get
    // picture pixels. Right and bottom are exclusive, hence the 1 taken off to land on the frame's
    // last pixel.
    const int left = b[0] - form[0], top = b[1] - form[1];
    const int right = b[2] - form[0] - 1, bottom = b[3] - form[1] - 1;
    ASSERT_LT(right, width);
    ASSERT_LT(bottom, height);
    EXPECT_EQ(black[top * width + left], 1) << button;
    EXPECT_EQ(black[bottom * width + right], 1) << button;
    EXPECT_EQ(black[(top - 1) * width + left], 0) << button;
    EXPECT_EQ(black[(top + 1) * width + left + 1], 0) << button << ": the face inside";
  }
}

TEST(FormScripts, ABitmapFileSavedAsPngMatchesNetpbm) {
  TempDir dir("xbm");
  // 24 x 5: whole file bytes a row, not a multiple of 16.
  std::ostringstream x;
  x << "#define mark_width 24\n#define mark_height 5\nstatic unsigned char mark_bits[] = {\n";
  for (int i = 0; i < 15; ++i) {
    char v[8];
    // The formula gives a mix of bits without symmetry: 0x0d, 0x6e, 0xcf, 0x30 and so on. A reader
    // that swapped bits, bytes or rows would produce another picture.
    std::snprintf(v, sizeof v, "0x%02x", (i * 97 + 13) & 0xFF);
    x << (i % 8 == 0 ? "   " : " ") << v << (i == 14 ? "};\n" : i % 8 == 7 ? ",\n" : ",");
  }
  write_file(dir / "mark.xbm", x.str());
  // 16 x 2 pixels need four bytes and the file has one, so the read must fail and print zeros.
  write_file(dir / "bad.xbm", "#define b_width 16\n#define b_height 2\nstatic char b[] = {\n 0x01,\n};\n");
  RunResult r = run_script(dir,
                           "widget.read_bitmap \"mark.xbm\" => $b\n"
                           "w32.save_bitmap $b \"mark.png\"\n"
                           "widget.read_bitmap \"bad.xbm\"\n");
  ASSERT_EQ(r.exit_code, 0) << r.err << r.out;
  expect_lines(r.out, {"widget.read_bitmap: 0 0 0 0"});
  EXPECT_NE(r.out.find(" 1 24 5\n"), std::string::npos) << r.out;
  if (!have_netpbm()) GTEST_SKIP() << "netpbm is not installed";
  int w1 = 0, h1 = 0, w2 = 0, h2 = 0;
  std::vector<int> ours = black_pixels(dir, "pngtopnm mark.png", &w1, &h1);
  std::vector<int> theirs = black_pixels(dir, "xbmtopbm mark.xbm", &w2, &h2);
  EXPECT_EQ(w1, 24);
  EXPECT_EQ(h1, 5);
  EXPECT_EQ((std::vector<int>{w1, h1}), (std::vector<int>{w2, h2}));
  // Two failed conversions would both be empty and compare equal, so an empty picture is ruled out
  // first.
  ASSERT_FALSE(ours.empty());
  EXPECT_EQ(ours, theirs);
}
