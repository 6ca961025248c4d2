// Widgets by type on the in-memory window system: creation on the grid,
// values by widget id, radio groups and their generated ids, lists filled
// from the host's word list, the symbol widgets' calls, and the scrolling
// canvases with their scroll bar, keys and clicks.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "display/canvas/canvas_records.h"
#include "display/bridge/display_calls.h"
#include "display/canvas/driver_state.h"
#include "display/widgets/fit_form.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/forms.h"
#include "display/bridge/list_buttons.h"
#include "display/widgets/picture_buttons.h"
#include "display/widgets/scroll_canvas_window.h"
#include "display/widgets/sliders.h"
#include "display/widgets/widgets.h"
#include "display/bridge/xlib.h"
#include "support/test_support.h"
#include "vkbase/base_queries.h"
#include "vkbase/word_list.h"
#include "win32/win32_testing.h"

using namespace display;

namespace {

constexpr int kForm = 9;

// A log the fake symbol routines write in call order. Both globals are shared by all tests of the
// fixture, so SetUp puts them back.
std::vector<std::string> calls;
// The symbol fake_sympik reports for a click wherever it lands; -1 means empty space.
int picked_symbol = -1;
void fake_symsel(const int& w, const int& n, int& s) {
  calls.push_back("SYMSEL " + std::to_string(w) + " " + std::to_string(n));
  s = 0;
}
void fake_symbox(const int& w, const int& n, int& s) {
  calls.push_back("SYMBOX " + std::to_string(w) + " " + std::to_string(n));
  s = 0;
}
void fake_sympik(const int&, const double&, const double&, int& symbol) { symbol = picked_symbol; }
void fake_symget(const int&, int& symbol) { symbol = 42; }

// Each test gets a fresh window system and an empty form kForm, with the symbol routines replaced
// by fakes. The static helpers look widgets up on that form by id, so a test names a control by
// its number and not by its handle.
class Widgets : public ::testing::Test {
 protected:
  // The fakes are in place before the form exists, so no widget can reach the real symbol
  // routines. If the form cannot be created, the ASSERT keeps the test body from running.
  void SetUp() override {
    win32_reset();
    calls.clear();
    picked_symbol = -1;
    DisplayCalls& t = display_calls();
    t.SYMSEL = fake_symsel;
    t.SYMBOX = fake_symbox;
    t.SYMPIK = fake_sympik;
    t.SYMGET = fake_symget;
    ASSERT_EQ(create_form(kForm, "Form", "Courier New", 10, 0, RECT{0, 0, 400, 300}), 1);
    get_form_window(kForm, &form_window);
  }
  void TearDown() override {
    FormRecord* f = nullptr;
    // Takes the head of the list again on each turn, as free_form removes it. When a form cannot
    // be freed the head would stay the same and the loop would not end, hence the break.
    while (list_first(kFormList) == 1 && (f = static_cast<FormRecord*>(list_head(kFormList)->object)))
      if (free_form(f) != 1) break;
    RECT ignored{};
    fit_form(6, 13, 0, &ignored);
    display_calls() = default_display_calls();
    set_ceucchk(0);
    unsetenv("VK_MULTIBYTEWIDTH");
    set_word_list({});
    win32_reset();
  }
  // Covers the usual arguments only. The third real, the step of a slider, is fixed at 0, so tests
  // that need a step call CREATEWIDGET themselves. The status starts at 0, so a type that leaves
  // it alone looks like success here.
  static int create(int type, int id, const char* text, int width = 10, float a = 0, float b = 0,
                    int column = 1, int row = 1, int limit = 20, int option = 0) {
    int status = 0;
    CREATEWIDGET(kForm, text, 0, "", 0, limit, width, a, b, 0.0f, column, row, type, option, id,
                 status);
    return status;
  }
  // Starts from null, so a lookup that sets nothing gives null and not a stray handle. A test that
  // relies on the control should check it.
  static HWND control(int id) {
    HWND w = nullptr;
    get_control_window(kForm, static_cast<std::int16_t>(id), &w);
    return w;
  }
  // The rectangle is relative to the parent's client area, so it compares directly with what was
  // passed to MoveWindow.
  static RECT child_rect(HWND w) {
    RECT r{};
    get_child_window_rect(w, &r);
    return r;
  }
  // Turns pixels back into grid cells with the form's own character size, so tests can state
  // positions in columns whatever the font measures.
  static FitCell cell_of(HWND w) {
    std::int16_t cw = 0, ch = 0;
    get_form_units(kForm, nullptr, &cw, &ch);
    FitCell cell{};
    fit_window_cell(cw, ch, w, &cell);
    return cell;
  }
  static int column_of(HWND w) { return cell_of(w).column; }
  static std::string text_of(int id) {
    char t[64] = {};
    GetWindowText(control(id), t, sizeof t);
    return t;
  }
  // The last argument counts characters without the terminator, so 15 is the most a buffer of 16
  // can take.
  static std::string value_text(int id) {
    char buffer[16] = {};
    int length = 0, status = -1;
    GETWIDGETVALUE(buffer, length, id, kForm, status, 15);
    return buffer;
  }
  // Finds a control that was created along with widget bar. For sliders index 2 is the low label
  // and 3 the high one.
  static std::int16_t label_id(int bar, int index) {
    std::int16_t id = 0;
    find_generated_id(kForm, static_cast<std::int16_t>(bar), index, &id);
    return id;
  }
  HWND form_window = nullptr;
};

TEST_F(Widgets, RadioGroupsAndTheirGeneratedIds) {
  // The release counter runs on across tests, so only the difference counts: each group takes the
  // word list and releases it exactly once.
  const int released = word_list_releases();
  set_word_list({"On"});
  // The first real is the number of buttons. A group of one needs no ids beyond its own.
  create(7, 20, "", 0, 1.0f);
  HWND only = control(20);
  ASSERT_NE(only, nullptr);
  EXPECT_TRUE(GetWindowLong(only, GWL_STYLE) & WS_GROUP);
  EXPECT_EQ(word_list_releases(), released + 1);
  std::int16_t first = 0, last = 0;
  EXPECT_EQ(get_generated_range(kForm, 20, &first, &last), 0) << "one button, no generated id";

  set_word_list({"ab", "cde", "f"});
  // The first button keeps id 30 and the other two get consecutive generated ids. Each starts
  // after the text before it plus 3 cells: 5 + 2 + 3 = 10, then 10 + 3 + 3 = 16.
  create(7, 30, "", 0, 3.0f, 0, 5, 3);
  EXPECT_EQ(word_list_releases(), released + 2);
  ASSERT_EQ(get_generated_range(kForm, 30, &first, &last), 1);
  EXPECT_EQ(last, first + 1);
  std::vector<int> columns;
  for (int id : {30, static_cast<int>(first), static_cast<int>(last)}) columns.push_back(column_of(control(id)));
  EXPECT_EQ(columns, (std::vector<int>{5, 10, 16}));
  // Only the first button starts a group. With the style on a later one, Windows would split the
  // set and let two buttons be checked.
  EXPECT_FALSE(GetWindowLong(control(first), GWL_STYLE) & WS_GROUP);
  int owner = 0;
  EXPECT_EQ(find_generated_owner(kForm, last, &owner), 1);
  EXPECT_EQ(owner, 30);

  int length = -1, status = -1;
  // A group returns its value as a number in length, counted from 1, with 0 for none checked. The
  // text buffer must not be touched, which "keep" shows.
  char buffer[8] = "keep";
  GETWIDGETVALUE(buffer, length, 30, kForm, status, 8);
  EXPECT_EQ(length, 0) << "none checked";
  // In this order each choice differs from the one before, so the old button has to be unchecked
  // for the right number to come back.
  for (int n : {3, 1, 2}) {
    SETWIDGETVALUE("", n, 30, kForm, status);
    GETWIDGETVALUE(buffer, length, 30, kForm, status, 8);
    EXPECT_EQ(length, n);
    EXPECT_STREQ(buffer, "keep");
  }
  // Disabling the id the caller knows must reach the generated buttons too, and must leave the
  // other group on the form alone.
  ENABLEWIDGET(kForm, 30, 0);
  for (HWND w : {control(30), control(first), control(last)}) EXPECT_FALSE(IsWindowEnabled(w));
  EXPECT_TRUE(IsWindowEnabled(only));

  EXPECT_EQ(free_generated_ids(kForm), 1);
  EXPECT_EQ(find_generated_owner(kForm, last, &owner), 0);
}

TEST_F(Widgets, GeneratedIdsWrapTo601) {
  // The counter belongs to the process, so the loop starts wherever earlier tests left it and
  // walks to the last id, at most about 31400 steps. The ids below 601 must not be handed out, as
  // the ASSERT checks on the way.
  std::int16_t id = next_generated_id();
  while (id != 31999) {
    ASSERT_GE(id, 601);
    id = next_generated_id();
  }
  EXPECT_EQ(next_generated_id(), 601);
}

TEST_F(Widgets, CreationStatusesAndEditWidths) {
  // Type 11 is unknown and gives 10, the same status as a widget id that is not found.
  EXPECT_EQ(create(11, 1, "x"), 10);
  int status = 77;
  CREATEWIDGET(kForm, "", 0, "", 0, 0, 0, 0, 0, 0, 1, 1, 9, 0, 2, status);
  EXPECT_EQ(status, 77) << "type 9 leaves the status alone";

  set_ceucchk(1);
  // The variable decides the width at the time of creation: field 3 is made while it is on, field
  // 5 after it is unset, and set_ceucchk stays on for both.
  setenv("VK_MULTIBYTEWIDTH", "On", 1);
  create(1, 3, "", 10);
  create(5, 4, "", 10, 0, 0, 1, 3);
  unsetenv("VK_MULTIBYTEWIDTH");
  create(1, 5, "", 10, 0, 0, 1, 5);
  auto width = [](HWND w) { return child_rect(w).right - child_rect(w).left; };
  EXPECT_GT(width(control(3)), width(control(5)) * 3 / 2) << "doubled";
  EXPECT_EQ(width(control(4)), width(control(5))) << "a password field is not doubled";
  EXPECT_TRUE(GetWindowLong(control(4), GWL_STYLE) & ES_PASSWORD);

  // Type 13 carries its state as a number in length, like a radio group, and leaves the text
  // buffer alone.
  create(13, 6, "");
  int length = -1;
  char buffer[8] = "keep";
  SETWIDGETVALUE("", 1, 6, kForm, status);
  GETWIDGETVALUE(buffer, length, 6, kForm, status, 8);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(status, 0);
  EXPECT_STREQ(buffer, "keep");

  // The field holds five characters but the caller has room for 3: the text is cut to "Nam", and
  // length reports the 3 that were copied, not the full 5.
  SETWIDGETVALUE("Name:", 0, 3, kForm, status);
  GETWIDGETVALUE(buffer, length, 3, kForm, status, 3);
  EXPECT_STREQ(buffer, "Nam");
  EXPECT_EQ(length, 3);
  // Cleared before each call, so that the 10 can only come from the call under test.
  status = 0;
  GETWIDGETVALUE(buffer, length, 99, kForm, status, 8);
  EXPECT_EQ(status, 10);
  status = 0;
  SETWIDGETVALUE("x", 0, 99, kForm, status);
  EXPECT_EQ(status, 10);

  // Type 15 is looked up among the form's child windows. Setting its text leaves the status as it
  // was, so the 3 must survive, while reading it reports 10.
  create(15, 12, "Ready");
  HWND line = win32_find_child(form_window, 12);
  ASSERT_NE(line, nullptr);
  status = 3;
  SETWIDGETVALUE("Busy", 0, 12, kForm, status);
  EXPECT_EQ(status, 3);
  char shown[16] = {};
  GetWindowText(line, shown, sizeof shown);
  EXPECT_STREQ(shown, "Busy");
  GETWIDGETVALUE(buffer, length, 12, kForm, status, 8);
  EXPECT_EQ(status, 10) << "a status line has no getter";
}

TEST_F(Widgets, ListsFromTheWordList) {
  set_word_list({"Roads", "Rivers", "Towns"});
  create(10, 8, "", 10, 3.0f, 4.0f);
  int index = -1, status = -1;
  GETLISTINDEX(index, 8, kForm, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(index, 0) << "the first item selected";

  struct Case {
    const char* text;
    // The item that must be selected after the call. A text that is not found, such as "towns" in
    // the wrong case, gives -1 and keeps the selection before it, so the order of the cases
    // matters.
    int status, selected;
  } cases[] = {{"Towns", 0, 2}, {"towns", -1, 2}, {"Lakes", -1, 2}, {"Rivers", 0, 1}};
  for (const Case& c : cases) {
    SETWIDGETVALUE(c.text, 0, 8, kForm, status);
    EXPECT_EQ(status, c.status) << c.text;
    GETLISTINDEX(index, 8, kForm, status);
    EXPECT_EQ(index, c.selected) << c.text;
  }
  // The index goes in and comes back changed: 3 is passed, and 2, the last of the three items
  // counted from 0, is returned and is what the getter then reads.
  index = 3;
  SETLISTINDEX(index, 8, kForm, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(index, 2);
  GETLISTINDEX(index, 8, kForm, status);
  EXPECT_EQ(index, 2);

  // A count of 0 empties the list. Having no selection is then status -2, distinct from the codes
  // for a wrong widget below.
  FILLLISTWIDGET(kForm, 8, "", 0, 0, status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(SendMessage(control(8), LB_GETCOUNT, 0, 0), 0);
  GETLISTINDEX(index, 8, kForm, status);
  EXPECT_EQ(status, -2) << "nothing selected";
  // A widget that exists but is no list gives -1 when filled and an unknown id gives 10, while the
  // index getter reports an unknown id as -3.
  create(2, 9, "Label");
  FILLLISTWIDGET(kForm, 9, "", 0, 1, status);
  EXPECT_EQ(status, -1);
  FILLLISTWIDGET(kForm, 99, "", 0, 1, status);
  EXPECT_EQ(status, 10);
  GETLISTINDEX(index, 99, kForm, status);
  EXPECT_EQ(status, -3);
}

TEST_F(Widgets, SymbolWidgetsReachTheirSymbolWindows) {
  create(30, 11, "", 10, 0, 0, 1, 1, 4, 3);
  create(20, 12, "", 10, 0, 0, 1, 3, 4, 3);
  // The symbol routines know a canvas by its own number and not by the widget id, so the expected
  // calls are built from the numbers looked up here.
  int box = -1, list = -1;
  ASSERT_EQ(scroll_canvas_number(form_window, 11, &box), 1);
  ASSERT_EQ(scroll_canvas_number(form_window, 12, &list), 1);
  // Setting a symbol widget leaves the status alone, so the 5 must still be there after both
  // calls. The text "7" reaches the routine as the number 7.
  int status = 5;
  SETWIDGETVALUE("7", 0, 11, kForm, status);
  SETWIDGETVALUE("4", 0, 12, kForm, status);
  EXPECT_EQ(status, 5);
  EXPECT_EQ(calls, (std::vector<std::string>{"SYMSEL " + std::to_string(box) + " 7",
                                             "SYMBOX " + std::to_string(list) + " 4"}));
  char buffer[8] = {};
  int length = 0;
  // The symbol number 42 from the fake comes back as text, and unlike the setter the getter writes
  // the status.
  GETWIDGETVALUE(buffer, length, 12, kForm, status, 8);
  EXPECT_STREQ(buffer, "42");
  EXPECT_EQ(status, 0);
  status = 0;
  SETSYMBOLLIST(kForm, "list", 4, 3, 0, 7, 12, status);
  EXPECT_EQ(status, 10);
}

TEST_F(Widgets, ScrollingCanvasPagesAndPicks) {
  HWND v = create_scroll_canvas(form_window, 40, RECT{10, 10, 110, 110}, 1);
  ASSERT_NE(v, nullptr);
  int number = -1;
  ASSERT_EQ(scroll_canvas_number(form_window, 40, &number), 1);
  RECT client{};
  GetClientRect(v, &client);
  HDC dc = GetDC(v);
  // Made 70 pixels taller than the client area as measured, so the scroll range is 0 to 70
  // whatever the scroll bar and borders take up.
  HBITMAP tall = CreateCompatibleBitmap(dc, client.right, client.bottom + 70);
  ReleaseDC(v, dc);
  ASSERT_EQ(set_scroll_canvas_bitmap(number, tall), 1);
  std::vector<int> positions;
  for (int key : {VK_NEXT, VK_NEXT, VK_HOME, VK_END, VK_UP}) {
    SendMessage(v, WM_KEYDOWN, static_cast<WPARAM>(key), 0);
    positions.push_back(GetScrollPos(v, SB_VERT));
  }
  EXPECT_EQ(positions, (std::vector<int>{50, 70, 0, 70, 65}));

  // A click on empty space sends nothing; on a symbol, a widget event.
  for (int symbol : {-1, 5}) {
    picked_symbol = symbol;
    win32_input_click(v, 20, 20, 0);
    // The command is queued behind the click as a marker. If the click makes no event, 77 is the
    // first to arrive; if it does, 40 comes first and the loop at the end drains the 77, so it
    // cannot be taken for an answer in the next turn.
    win32_input_command(form_window, 77);
    int form = 0;
    std::int16_t item = 0, code = 0;
    wait_for_form_event(&form, &item, &code);
    EXPECT_EQ(item, symbol < 0 ? 77 : 40) << symbol;
    if (symbol >= 0) {
      EXPECT_EQ(code, 1000);
    }
    while (win32_pending_input()) wait_for_form_event(&form, &item, &code);
  }
  EXPECT_EQ(destroy_scroll_canvas(form_window, 40), 1);
  EXPECT_EQ(scroll_canvas_exists(form_window, 40), 0);
}

TEST_F(Widgets, ScrollingCanvasWithoutBarSwallowsAndTakesTheBitmapSize) {
  // The click below would hit a symbol, so a missing event can only come from the canvas having no
  // scroll bar, not from empty space.
  picked_symbol = 3;
  HWND v = create_scroll_canvas(form_window, 41, RECT{0, 0, 50, 50}, 0);
  ASSERT_NE(v, nullptr);
  int number = -1;
  scroll_canvas_number(form_window, 41, &number);
  HDC dc = GetDC(v);
  HBITMAP b = CreateCompatibleBitmap(dc, 80, 120);
  ReleaseDC(v, dc);
  // Without a bar the window grows to the bitmap, 80 by 120 in place of 50 by 50. Nothing is left
  // to scroll, so the page-down message must leave the position at 0.
  set_scroll_canvas_bitmap(number, b);
  RECT r = child_rect(v);
  EXPECT_EQ(r.right - r.left, 80);
  EXPECT_EQ(r.bottom - r.top, 120);
  EXPECT_EQ(SendMessage(v, WM_VSCROLL, SB_PAGEDOWN, 0), 0);
  ScrollCanvasRecord* rec = nullptr;
  ASSERT_EQ(find_scroll_canvas(form_window, 41, &rec), 1);
  EXPECT_EQ(rec->position, 0);
  win32_input_click(v, 5, 5, 0);
  // Queued after the click, so that the wait has an event to return and the test shows which of
  // the two came first.
  win32_input_command(form_window, 78);
  int form = 0;
  std::int16_t item = 0, code = 0;
  wait_for_form_event(&form, &item, &code);
  EXPECT_EQ(item, 78) << "the click is swallowed";
}

TEST_F(Widgets, RealSlidersStepThroughTheirRange) {
  int status = 0;
  // The scroll bar only knows whole positions, so the range 0 to 1 in steps of 0.1 becomes 0 to 10
  // and the value is low + position * step. "0.3" is position 3 and reads back as "0.300".
  CREATEWIDGET(kForm, "", 0, "", 0, 0, 20, 0.0f, 1.0f, 0.1f, 1, 1, 6, 0, 50, status);
  int low = -1, high = -1;
  ASSERT_TRUE(GetScrollRange(control(50), SB_CTL, &low, &high));
  EXPECT_EQ(low, 0);
  EXPECT_EQ(high, 10);
  EXPECT_EQ(text_of(label_id(50, 2)), "0.000");
  EXPECT_EQ(text_of(label_id(50, 3)), "1.000");
  SETWIDGETVALUE("0.3", 0, 50, kForm, status);
  EXPECT_EQ(GetScrollPos(control(50), SB_CTL), 3);
  EXPECT_EQ(value_text(50), "0.300");
  // Disabling the slider takes its labels along and also blocks the setter, so the 0.9 below must
  // not get through.
  ENABLEWIDGET(kForm, 50, 0);
  EXPECT_FALSE(IsWindowEnabled(control(label_id(50, 2))));
  SETWIDGETVALUE("0.9", 0, 50, kForm, status);
  EXPECT_EQ(value_text(50), "0.300") << "a disabled slider keeps its value";

  ASSERT_EQ(create_control(kHorizontalBar, kForm, 51, nullptr, 0, 0, 0, 0, 0), 1);
  // Adds the slider to a bare scroll bar, without CREATEWIDGET. With a negative low end the
  // position is still counted from it: (-3 - -10) / 1 = 7.
  ASSERT_EQ(slider_add(kForm, 51, 0, -10.0f, 10.0f, 1.0f, -3.0f), 1);
  EXPECT_EQ(GetScrollPos(control(51), SB_CTL), 7);
  float v = 0;
  EXPECT_EQ(slider_get_value(kForm, 51, &v), 1);
  EXPECT_FLOAT_EQ(v, -3.0f);
}

TEST_F(Widgets, WholeNumberSlidersScrollAndLayOut) {
  int status = 0;
  // From 1 to 5 in steps of 2 there are three values. The option 1 makes the slider show whole
  // numbers, "3" and not "3.000".
  CREATEWIDGET(kForm, "", 0, "", 0, 0, 10, 1.0f, 5.0f, 2.0f, 1, 1, 6, 1, 60, status);
  std::vector<std::string> seen;
  for (int k = 0; k < 3; ++k) {
    // Windows sends the messages of a scroll bar control to its parent with the bar's handle in
    // the last parameter, so the form has to find the slider from that handle. The third step
    // stays at 5.
    SendMessage(form_window, WM_HSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(control(60)));
    seen.push_back(value_text(60));
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"3", "5", "5"}));
  SendMessage(form_window, WM_HSCROLL, SB_TOP, reinterpret_cast<LPARAM>(control(60)));
  EXPECT_EQ(value_text(60), "1");

  struct Case {
    // The width covers both labels: 20 - 1 for "1" - 3 for "100" leaves 16 columns for the bar. A
    // width of 3 would leave -1, and the bar keeps at least 1.
    int width, bar;
  } cases[] = {{20, 16}, {3, 1}};
  int id = 61;
  for (const Case& c : cases) {
    CREATEWIDGET(kForm, "", 0, "", 0, 0, c.width, 1.0f, 100.0f, 1.0f, 1, 3 + 2 * (id - 61), 6, 1,
                 id, status);
    EXPECT_EQ(cell_of(control(id)).columns, c.bar) << c.width;
    EXPECT_EQ(column_of(control(id)), 2) << "after the low label of 1 character";
    ++id;
  }
  EXPECT_EQ(is_slider_bar_or_high_label(kForm, 61), 1);
  EXPECT_EQ(is_slider_bar_or_high_label(kForm, label_id(61, 2)), 0);
  EXPECT_EQ(sliders_destroy(kForm), 1);
  EXPECT_EQ(slider_get_text(kForm, 60, nullptr, 0), 0);
}

TEST_F(Widgets, DynamicPanShowsTheMiddleThird) {
  // The setting is global and is read both when the bitmap is set and when the canvas is painted,
  // so it is switched on around these steps and off again after each.
  set_dynamic_pan(1);
  HWND v = create_scroll_canvas(form_window, 42, RECT{0, 0, 60, 60}, 0);
  ASSERT_NE(v, nullptr);
  int number = -1;
  scroll_canvas_number(form_window, 42, &number);
  HDC dc = GetDC(v);
  HBITMAP b = CreateCompatibleBitmap(dc, 300, 240);
  HDC m = CreateCompatibleDC(dc);
  HGDIOBJ old = SelectObject(m, b);
  // Only the middle third each way is red, 100 to 200 across and 80 to 160 down. The view must
  // take that size, 100 by 80, and not the full 300 by 240.
  RECT all{0, 0, 300, 240}, middle{100, 80, 200, 160};
  FillRect(m, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  FillRect(m, &middle, red);
  // The bitmap is taken out of the memory context before it is handed over, since Windows allows a
  // bitmap in only one context at a time.
  SelectObject(m, old);
  DeleteDC(m);
  DeleteObject(red);
  ReleaseDC(v, dc);
  set_scroll_canvas_bitmap(number, b);
  set_dynamic_pan(0);
  RECT at = child_rect(v);
  EXPECT_EQ((std::vector<LONG>{at.right - at.left, at.bottom - at.top}), (std::vector<LONG>{100, 80}));
  set_dynamic_pan(1);
  SendMessage(v, WM_PAINT, 0, 0);  // the form is not shown
  set_dynamic_pan(0);
  // The two outer corners and the middle of the view. Painted from the bitmap's own origin all
  // three would be black, as red begins only at 100, 80.
  for (POINT p : {POINT{0, 0}, POINT{50, 40}, POINT{99, 79}})
    EXPECT_EQ(win32_client_pixel(v, p.x, p.y), RGB(255, 0, 0)) << p.x << ", " << p.y;
}

// A text bitmap of black pixels.
std::string xbm(int width, int height) {
  std::string s = "#define p_width " + std::to_string(width) + "\n#define p_height " +
                  std::to_string(height) + "\nstatic unsigned char p_bits[] = {\n";
  // Each row is rounded up to whole bytes: 32 pixels take 4, so a height of 24 needs 96. The
  // division has to come before the multiplication by the height.
  const int bytes = (width + 7) / 8 * height;
  for (int i = 0; i < bytes; ++i) s += std::string("0xff") + (i + 1 < bytes ? ", " : "};\n");
  return s;
}

TEST_F(Widgets, PictureButtonsTakeThePictureSizeAndToggle) {
  testsupport::TempDir dir("picture");
  testsupport::write_file(dir / "p.xbm", xbm(32, 24));
  // The text argument is the path of the picture. The picture, not the width of 10, sets the size:
  // 32 by 24 plus 3 pixels on each side gives 38 by 30.
  create(8, 70, (dir / "p.xbm").c_str(), 10, 0, 3.0f);
  PictureButtonRecord* r = nullptr;
  ASSERT_EQ(find_picture_button(control(70), &r), 1);
  RECT c{};
  GetClientRect(control(70), &c);
  EXPECT_EQ((std::vector<LONG>{c.right, c.bottom}), (std::vector<LONG>{38, 30}));
  EXPECT_EQ((std::vector<LONG>{r->picture.left, r->picture.top, r->picture.right, r->picture.bottom}),
            (std::vector<LONG>{3, 3, 35, 27}));
  std::vector<int> pressed;
  for (int k = 0; k < 2; ++k) {
    // Each draw with these flags flips the pressed state, so two in a row bring the button back up
    // and the pixel checks below see the picture unshifted.
    picture_button_draw(control(70), nullptr, 1, 0, 1);
    pressed.push_back(r->pressed);
  }
  EXPECT_EQ(pressed, (std::vector<int>{1, 0}));
  EXPECT_EQ(win32_client_pixel(control(70), 10, 10), RGB(0, 0, 0)) << "the picture shows";
  picture_button_draw(control(70), nullptr, 0, 0, 0);
  EXPECT_EQ(win32_client_pixel(control(70), 10, 10), GetSysColor(COLOR_BTNSHADOW))
      << "disabled: the picture embossed in the shadow colour";
  EXPECT_EQ(picture_button_load_xbm(kForm, 70, (dir / "none.xbm").c_str()), 0);
  EXPECT_EQ(picture_buttons_destroy(kForm), 1);
  EXPECT_EQ(find_picture_button(control(70), &r), 0);
}

TEST_F(Widgets, IconControlsDrawOnTheFormAndFollowTheirControl) {
  testsupport::TempDir dir("icon");
  testsupport::write_file(dir / "i.xbm", xbm(16, 16));
  create(12, 80, "", 10, 0, 3.0f, 2, 2);
  IconControlRecord* r = nullptr;
  ASSERT_EQ(find_icon_control(kForm, 80, &r), 1) << "recorded without a picture";
  EXPECT_EQ(r->bitmap, nullptr);
  // Gives the control a size other than the picture's. Loading the picture must keep the corner at
  // 20, 20 and shrink the control to 16 by 16.
  MoveWindow(control(80), 20, 20, 40, 30, TRUE);
  int status = 0;
  SETWIDGETVALUE((dir / "i.xbm").c_str(), 0, 80, kForm, status);
  RECT at = child_rect(control(80));
  EXPECT_EQ((std::vector<LONG>{at.left, at.top, at.right, at.bottom}),
            (std::vector<LONG>{20, 20, 36, 36}));
  // The pixel is read from the form and not from the control, as the picture is drawn on the form
  // itself. That is why a move must also clear the old place, which the next checks cover.
  EXPECT_EQ(win32_client_pixel(form_window, 25, 25), RGB(0, 0, 0));

  MoveWindow(control(80), 100, 20, 16, 16, TRUE);
  EXPECT_EQ(win32_client_pixel(form_window, 25, 25), GetSysColor(COLOR_BTNFACE)) << "old place cleared";
  EXPECT_EQ(win32_client_pixel(form_window, 105, 25), RGB(0, 0, 0)) << "drawn at the new place";

  // The icon's own command is queued first and 79 second, so reading 79 first shows that the form
  // dropped the 80.
  win32_input_command(form_window, 80);
  win32_input_command(form_window, 79);
  int form = 0;
  std::int16_t item = 0, code = 0;
  wait_for_form_event(&form, &item, &code);
  EXPECT_EQ(item, 79) << "the icon control's command makes no event";

  // Only the icon record ends here; the control window stays on the form, as the check after it
  // shows.
  SETWIDGETVALUE((dir / "none.xbm").c_str(), 0, 80, kForm, status);
  EXPECT_EQ(find_icon_control(kForm, 80, &r), 0) << "an unreadable picture ends the icon control";
  EXPECT_NE(control(80), nullptr);
  // The length 4 keeps the zero byte in the signature. The file starts like a program but is only
  // 64 zero-padded bytes long, so no icon can be found in it.
  testsupport::write_file(dir / "tool.exe", std::string("MZ\x90\x00", 4) + std::string(60, '\0'));
  // Made with create_control and not as a widget, so there is no icon record beforehand and the
  // failed load must not leave one behind.
  ASSERT_EQ(create_control(kOwnerDraw, kForm, 81, nullptr, 0, 0, 0, 0, 0), 1);
  EXPECT_EQ(icon_control_create_icon(kForm, 81, (dir / "tool.exe").c_str(), RECT{0, 0, 8, 8}), 0)
      << "a program file holds no icon here";
  EXPECT_EQ(find_icon_control(kForm, 81, &r), 0);
}

}  // namespace
