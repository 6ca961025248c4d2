// toolkit.* commands: run-time menus and the pull-down builder with
// scripted providers, menus shown as text, the tool bar, the placement of
// forms, the boxes' windows and the window system's clock.
#include <deque>
#include <string>
#include <vector>

#include "display/widgets/dialog_boxes.h"
#include "display/bridge/display_calls.h"
#include "display/widgets/form_ops.h"
#include "display/widgets/forms.h"
#include "display/widgets/runtime_menus.h"
#include "display/widgets/toolbar.h"
#include "display_script.h"
#include "records.h"

namespace display_script {
namespace {

using namespace display;

int n(const Args& a, size_t i) { return static_cast<int>(a.num(i)); }

// Scripted provider answers, taken in order; when none is left the
// providers set nothing, as the host's own do.
struct Answer {
  int code;
  std::string text;
  int enabled;
};
std::deque<Answer> tops, items;

void answer(std::deque<Answer>& from, int& code, char* text, int size, int& length,
            int& enabled) {
  if (from.empty()) return;
  Answer a = from.front();
  from.pop_front();
  code = a.code;
  length = static_cast<int>(a.text.size());
  for (int i = 0; i < size; ++i) text[i] = i < length ? a.text[i] : ' ';
  enabled = a.enabled;
}
void top(int&, int& code, char* text, int size, int& length, int& enabled) {
  answer(tops, code, text, size, length, enabled);
}
void item(int&, int& code, char* text, int size, int& length, int& enabled) {
  answer(items, code, text, size, length, enabled);
}

void use_scripted_providers() {
  DisplayCalls& c = display_calls();
  c.PDTOP1 = c.PDTOP2 = top;
  c.PDSUB1 = c.PDSUB2 = item;
}

// A menu as text: "id:text" for commands ("!" greyed, "*" checked), "-"
// for separators, "title{...}" for pop-ups ("!" before a greyed one).
std::string show_menu(HMENU m) {
  std::string out;
  int count = GetMenuItemCount(m);
  for (int i = 0; i < count; ++i) {
    if (!out.empty()) out += " ";
    char t[256] = {};
    GetMenuString(m, static_cast<UINT>(i), t, sizeof t, MF_BYPOSITION);
    UINT state = GetMenuState(m, static_cast<UINT>(i), MF_BYPOSITION);
    std::string marks = std::string(state & MF_GRAYED ? "!" : "") + (state & MF_CHECKED ? "*" : "");
    if (HMENU sub = GetSubMenu(m, i)) out += marks + t + "{" + show_menu(sub) + "}";
    else if (state & MF_SEPARATOR) out += marks + "-" + std::to_string(GetMenuItemID(m, i));
    else out += marks + std::to_string(GetMenuItemID(m, i)) + ":" + t;
  }
  return out;
}

static Commands commands({
    // toolkit.provide_top code "text" enabled; toolkit.provide_item likewise
    {"toolkit.provide_top", [](const Args& a) -> std::vector<Value> {
       use_scripted_providers();
       tops.push_back(Answer{n(a, 0), a.text(1), n(a, 2)});
       return {};
     }},
    {"toolkit.provide_item", [](const Args& a) -> std::vector<Value> {
       use_scripted_providers();
       items.push_back(Answer{n(a, 0), a.text(1), n(a, 2)});
       return {};
     }},
    // toolkit.pulldown popup provider -> menu status
    {"toolkit.pulldown", [](const Args& a) -> std::vector<Value> {
       HMENU m = nullptr;
       DriverStatus s = build_pulldown_menu(n(a, 0), &m, n(a, 1));
       return {handle(m), num(s)};
     }},
    {"toolkit.enable_pulldown_item", [](const Args& a) -> std::vector<Value> {
       return {num(enable_pulldown_item(a.handle<HMENU>(0), n(a, 1), n(a, 2)))};
     }},
    {"toolkit.menu_bar", [](const Args&) -> std::vector<Value> {
       HMENU m = nullptr;
       DriverStatus s = menu_build_bar(0, &m);
       return {handle(m), num(s)};
     }},
    {"toolkit.menu", [](const Args& a) -> std::vector<Value> {
       return {text(show_menu(a.handle<HMENU>(0)))};
     }},
    // toolkit.form_menu form -> the form window's menu bar
    {"toolkit.form_menu", [](const Args& a) -> std::vector<Value> {
       HWND w = nullptr;
       get_form_window(n(a, 0), &w);
       return {handle(GetMenu(w))};
     }},
    {"toolkit.new_list_id", [](const Args&) -> std::vector<Value> { return {num(new_list_id())}; }},
    {"toolkit.cascade", [](const Args&) -> std::vector<Value> { return {num(next_form_cascade())}; }},
    // toolkit.place form {placement} {size} -> {rect in units} {size}
    {"toolkit.place", [](const Args& a) -> std::vector<Value> {
       window_placement p = placement_arg(a, 1);
       window_size z = size_arg(a, 2);
       RECT r = place_form(n(a, 0), p, z);
       return {record_value({r.left, r.top, r.right, r.bottom}), size_value(z)};
     }},
    {"toolkit.toolbar_create", [](const Args& a) -> std::vector<Value> {
       return {num(toolbar_create(n(a, 0), static_cast<std::int16_t>(n(a, 1)),
                                  static_cast<std::int16_t>(n(a, 2))))};
     }},
    {"toolkit.toolbar_id", [](const Args& a) -> std::vector<Value> {
       std::int16_t id = 0;
       DriverStatus s = toolbar_get_id(n(a, 0), &id);
       return {num(s), num(id)};
     }},
    {"toolkit.toolbar_window", [](const Args& a) -> std::vector<Value> {
       HWND w = nullptr;
       DriverStatus s = toolbar_get_window(n(a, 0), &w);
       return {handle(w), num(s)};
     }},
    {"toolkit.progress_box", [](const Args&) -> std::vector<Value> {
       return {handle(progress_box_window())};
     }},
    {"toolkit.choice_box", [](const Args&) -> std::vector<Value> {
       return {handle(choice_box_window())};
     }},
    // toolkit.post window message wparam lparam: queued for the next loop
    {"toolkit.post", [](const Args& a) -> std::vector<Value> {
       return {num(PostMessage(a.handle<HWND>(0), static_cast<UINT>(a.num(1)),
                               static_cast<WPARAM>(a.num(2)), static_cast<LPARAM>(a.num(3))))};
     }},
    {"toolkit.clock", [](const Args&) -> std::vector<Value> { return {num(GetTickCount())}; }},
});

}  // namespace
}  // namespace display_script
