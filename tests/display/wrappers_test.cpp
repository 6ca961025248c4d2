// The window wrappers and helpers on the in-memory window system.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "display/bridge/window_wrappers.h"
#include "display/bridge/xlib.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

// Exercises helpers for text fields, rectangles, the Windows version, strings, menus, pens and
// memory, comparing return codes and outputs. The tabled tests loop over rows and print the
// failing row's input. The reported Windows version outlives a test, so the one that changes it
// ends by setting NT 4.0. The string and menu tests are sequences: later checks depend on the
// pointer or menu state left by earlier ones.
TEST(Wrappers, JustifyString) {
  // Mode 0 centres, 1 pushes right and -1 pushes left, after trailing blanks are dropped. The
  // centred rows fit a left margin of field/2 - length/2 in whole numbers: "abc" in 6 gets 3 - 1 =
  // 2 blanks before it and 1 after. Mode 5 leaves the text alone and comes back as the result.
  struct Case {
    const char* in;
    int mode, field;
    const char* out;
    int result;
  } cases[] = {
      {"ab", 0, 6, "  ab  ", 1},   {"ab", 1, 6, "    ab", 1}, {"ab", -1, 6, "ab    ", 1},
      {"ab   ", 0, 7, "  ab   ", 1}, {"abcdefgh", 1, 4, "abcd", 1}, {"abc", 0, 6, "  abc ", 1},
      {"ab  ", 5, 6, "ab  ", 5},
  };
  for (const Case& c : cases) {
    char buf[300];
    std::strcpy(buf, c.in);
    EXPECT_EQ(justify_string(buf, c.mode, c.field), c.result) << c.in << " mode " << c.mode;
    EXPECT_STREQ(buf, c.out) << c.in << " mode " << c.mode;
  }
  char buf[8] = "ab";
  // The buffer has only 8 bytes, so the refusal has to come before any padding is written.
  EXPECT_EQ(justify_string(buf, 0, 256), 0) << "fields above 255 are refused";
}

TEST(Wrappers, UncoveredStrips) {
  const RECT c{0, 0, 100, 80};
  // Shifting the 100 by 80 area by (10, 5) bares a full-width top strip h and a left strip v. v
  // starts at y = 5, where h ends, so the corner is not covered twice.
  struct Case {
    RECT moved, h, v;
  } cases[] = {
      {{10, 5, 110, 85}, {0, 0, 100, 5}, {0, 5, 10, 80}},
      {{-10, 5, 90, 85}, {0, 0, 100, 5}, {90, 5, 100, 80}},
      {{10, -5, 110, 75}, {0, 75, 100, 80}, {0, 0, 10, 75}},
      {{-10, -5, 90, 75}, {0, 75, 100, 80}, {90, 0, 100, 75}},
  };
  for (const Case& k : cases) {
    RECT h, v;
    uncovered_strips(c, k.moved, &h, &v);
    // RECT is four LONGs without padding, so comparing bytes compares the fields.
    EXPECT_EQ(std::memcmp(&h, &k.h, sizeof h), 0) << k.moved.left << "," << k.moved.top;
    EXPECT_EQ(std::memcmp(&v, &k.v, sizeof v), 0) << k.moved.left << "," << k.moved.top;
  }
}

TEST(Wrappers, VersionRule) {
  struct Case {
    DWORD platform, major, minor;
    int is4x;
  } cases[] = {{VER_PLATFORM_WIN32_WINDOWS, 4, 10, 1}, {VER_PLATFORM_WIN32_NT, 4, 0, 1},
               {VER_PLATFORM_WIN32_NT, 3, 51, 0},      {VER_PLATFORM_WIN32_NT, 5, 0, 0},
               {VER_PLATFORM_WIN32_NT, 6, 1, 0}};
  for (const Case& c : cases) {
    win32_set_version(c.platform, c.major, c.minor);
    EXPECT_EQ(windows_version_is_4x(), c.is4x) << c.platform << " " << c.major << "." << c.minor;
  }
  win32_set_version(VER_PLATFORM_WIN32_NT, 4, 0);
}

TEST(Wrappers, RectanglesAndPointsIn16Bits) {
  RECT r;
  EXPECT_EQ(make_rect(&r, 10, 20, 30, 40), &r);
  EXPECT_EQ(r.right, 40);
  EXPECT_EQ(r.bottom, 60);
  // 32000 + 1000 = 33000, which wraps to 33000 - 65536 = -32536.
  make_rect(&r, 32000, 0, 1000, 0);
  EXPECT_EQ(r.right, -32536) << "the sum is computed in 16 bits";
  POINT p = make_point(-5, 7);
  EXPECT_EQ(p.x, -5);
  std::int16_t x, y;
  split_point(POINT{70000, -70000}, &x, &y);
  // The high bits are dropped: 70000 - 65536 = 4464.
  EXPECT_EQ(x, static_cast<std::int16_t>(70000));
  OriginSize o = rect_origin_size(RECT{5, 6, 15, 26});
  EXPECT_EQ(o.width, 10);
  EXPECT_EQ(o.height, 20);
}

TEST(Wrappers, Strings) {
  char* s = nullptr;
  ASSERT_EQ(fixed_to_new_string("abc   ", 6, &s), 1);
  EXPECT_STREQ(s, "abc");
  // Refusing a non-null pointer keeps the string it holds from being lost. The free below resets
  // it to null, so a second free returns 0.
  EXPECT_EQ(alloc_string(&s, 4), 0) << "the pointer already holds a string";
  EXPECT_EQ(free_string(&s), 1);
  EXPECT_EQ(s, nullptr);
  EXPECT_EQ(free_string(&s), 0);
  EXPECT_EQ(fixed_to_new_string("abc", 0, &s), 0);
  EXPECT_EQ(s, nullptr);

  char field[8];
  pad_string("ab", field, 6);
  // The length is given explicitly, so the check does not rely on a terminator after the field.
  EXPECT_EQ(std::string(field, 6), "ab    ");
  pad_string("abcdefghij", field, 6);
  EXPECT_EQ(std::string(field, 6), "abcdef") << "a longer source is cut at the field";
  char small[4];
  copy_trimmed("abcdef  ", small, sizeof small);
  EXPECT_STREQ(small, "abc") << "the copy stops at the target's size";
  char t[12] = "ab c   ";
  EXPECT_EQ(trim_string(t), 4);
  EXPECT_STREQ(t, "ab c");
}

TEST(Wrappers, MenusWithoutAMenuBar) {
  WNDCLASS wc{};
  wc.lpszClassName = "WrapperTest";
  wc.lpfnWndProc = DefWindowProc;
  RegisterClass(&wc);
  HWND w = CreateWindow("WrapperTest", "", WS_OVERLAPPEDWINDOW, 0, 0, 100, 100, nullptr, nullptr,
                        nullptr, nullptr);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(enable_menu_item(w, 1001, 0), 0);
  EXPECT_EQ(delete_menu_item(w, 1001), 0);
  EXPECT_EQ(destroy_menu(nullptr), 0);

  HMENU m = LoadMenu(GetModuleHandle("vkqorres"), MAKEINTRESOURCE(102));
  ASSERT_NE(m, nullptr);
  ASSERT_EQ(set_menu(w, m), 1);
  EXPECT_EQ(enable_menu_item(w, 1003, 0), 1);
  EXPECT_EQ(GetMenuState(m, 1003, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(check_menu_item(w, 1005, 1), 1);
  EXPECT_EQ(is_menu_item_checked(w, 1005), 1);
  // Item 1003 was grayed a few lines above, so its state is nonzero yet must not count as checked.
  EXPECT_EQ(is_menu_item_checked(w, 1003), 0) << "grayed is not exactly checked";
  EXPECT_EQ(set_menu_item_text(w, 1006, "Out"), 1);
  char text[16];
  GetMenuString(m, 1006, text, sizeof text, MF_BYCOMMAND);
  EXPECT_STREQ(text, "Out");
  EXPECT_EQ(enable_close_command(w, 0), 1);
  EXPECT_EQ(GetMenuState(GetSystemMenu(w, FALSE), SC_CLOSE, MF_BYCOMMAND), MF_GRAYED);
  DestroyWindow(w);
}

TEST(Helpers, SelectPenOfNoPenLeavesTheOutputAlone) {
  HDC d = CreateCompatibleDC(nullptr);
  // An arbitrary marker value that shows whether the output was written; it is never used as a
  // pen.
  HPEN out = reinterpret_cast<HPEN>(static_cast<std::uintptr_t>(0x77));
  EXPECT_EQ(select_pen(d, nullptr, &out), 0);
  EXPECT_EQ(out, reinterpret_cast<HPEN>(static_cast<std::uintptr_t>(0x77)));
  HPEN pen = CreatePen(PS_SOLID, 1, RGB(1, 2, 3));
  EXPECT_EQ(select_pen(d, pen, &out), 1);
  // The output receives the pen that was selected before, and a new memory DC starts with the
  // stock black pen.
  EXPECT_EQ(out, GetStockObject(BLACK_PEN));
  EXPECT_EQ(delete_memory_dc(d), 1);
}

TEST(Helpers, LocalMemoryAsserts) {
  testing::internal::CaptureStderr();
  EXPECT_EQ(local_alloc(nullptr, 8), 0);
  std::string err = testing::internal::GetCapturedStderr();
  // The text stops before the line number, so edits that move the assertion do not break the
  // match.
  EXPECT_NE(err.find("\nAssertion failed:  graphics/win32/xlib/memory, line "), std::string::npos)
      << err;
}

}  // namespace
