// Run-time menus: the pull-down builder over the host's providers, the
// run-time builder of entries and items with its menu bar and menu
// buttons, and the ids of driver lists made at run time.
#include "display/widgets/runtime_menus.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "display/bridge/display_calls.h"
#include "display/widgets/form_controls.h"
#include "display/widgets/form_ops.h"
#include "display/widgets/forms.h"
#include "display/bridge/xlib.h"

namespace display {
namespace {

// Builds Win32 menus in two ways and keeps the records behind them. The pull-down builder reads a
// whole tree of entries from the host's providers before it makes any menu handle, numbering items
// in the order they are read. The run-time builder gathers entries and items in driver lists
// through menu_add_entry and menu_add_item, in that order, and menu_build_bar or
// menu_build_buttons then turns them into menus and empties the lists. Menu buttons have their own
// list, which menu_button_popup searches when a button is pressed.
constexpr const char* kModule = "graphics/win32/widgets/createmenu";

// ---- pull-down builder ------------------------------------------------------

constexpr int kTopEnd = -5, kItemEnd = -4, kSeparator = -3, kNested = -2;
// Command id of an item is this base plus its running number, so the first item gets 3001. The
// running number is what enable_pulldown_item takes, the full id is what check_pulldown_item
// takes.
constexpr int kFirstNumber = 3000;
// Command ids above this no longer reach the form as pull-down items, so a
// provider that goes on past it fails the build instead of running away.
constexpr int kLastNumber = 24999;

// One node of the tree read from the provider. A separator keeps the default empty text and
// enabled state; children is filled for nested menus.
struct PulldownItem {
  std::string text;
  int type = 1;  // 1 item or nested menu, 3 separator
  int enabled = 1;
  bool nested = false;
  std::vector<PulldownItem> children;
};

struct PulldownEntry {
  std::string title;
  int enabled = 1;
  std::vector<PulldownItem> items;
};

using Provider = TableSlot<void(int&, int&, char*, int, int&, int&)>;

// Holds one provider together with its cursor and reply buffers. The cursor goes by reference and
// is not reset between calls, so a provider can carry on where it stopped.
struct ProviderCall {
  Provider provider;
  int end_code;
  int index = 1;  // the provider's cursor for the whole build
  int code = 0, length = 0, enabled = 1;
  char text[kProviderTextSize] = {};

  // Asks for the next entry; the code is preset to the end code so that a
  // provider that sets nothing ends the build.
  void next() {
    code = end_code;
    length = 0;
    enabled = 1;
    provider(index, code, text, kProviderTextSize, length, enabled);
  }
  // Takes the reply text up to the reported length or the first zero byte, whichever comes first.
  // A length of 600 is cut to 511, and a negative or unset one gives an empty string.
  std::string value() const {
    int n = std::clamp(length, 0, kProviderTextSize - 1);
    return std::string(text, strnlen(text, static_cast<size_t>(n)));
  }
};

// Reads one level of items up to the end code; false when the build runs
// past the last number.
bool read_items(ProviderCall& call, std::vector<PulldownItem>& out, int& numbers) {
  // The same call object is used at all depths, so a nested chain reads on from the provider's
  // current place and its end code closes just that level.
  for (call.next(); call.code != kItemEnd; call.next()) {
    // The number is counted before the item is stored, in step with the counter in
    // make_pulldown_popup. The limit is 24999 - 3000 = 21999 numbers for the whole build, not for
    // one menu.
    if (++numbers > kLastNumber - kFirstNumber) return false;
    PulldownItem item;
    if (call.code == kSeparator) {
      item.type = 3;
    } else {
      item.text = call.value();
      item.enabled = call.enabled;
    }
    if (call.code == kNested) {
      item.nested = true;
      if (!read_items(call, item.children, numbers)) return false;
    }
    out.push_back(std::move(item));
  }
  // make_pulldown_popup and walk_pulldown skip a number at the same place. With two items in the
  // first pull-down they get 3001 and 3002, its end takes 3003, and the next pull-down starts at
  // 3004. Changing one of the three without the others would enable or grey the wrong item.
  return ++numbers <= kLastNumber - kFirstNumber;  // the end of a chain takes a number
}

// Builds depth first: an item takes its number before its children do. A nested menu uses up a
// number too, although it is appended with a submenu handle instead of a command id.
HMENU make_pulldown_popup(const std::vector<PulldownItem>& items, int& counter) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  for (const PulldownItem& item : items) {
    ++counter;
    if (item.nested) {
      HMENU sub = make_pulldown_popup(item.children, counter);
      AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), item.text.c_str());
    } else {
      UINT flags = (item.type == 3 ? MF_SEPARATOR : MF_STRING) | (item.enabled ? 0 : MF_GRAYED);
      AppendMenu(m, flags, static_cast<UINT_PTR>(counter), item.text.c_str());
    }
  }
  ++counter;
  return m;
}

// Walks the pop-up in numbering order; true at the numbered item.
bool walk_pulldown(HMENU m, int number, int& n, int flag) {
  int count = GetMenuItemCount(m);
  for (int i = 0; i < count; ++i) {
    if (++n == number) {
      EnableMenuItem(m, static_cast<UINT>(i), MF_BYPOSITION | (flag == 1 ? MF_ENABLED : MF_GRAYED));
      return true;
    }
    if (HMENU sub = GetSubMenu(m, i))
      if (walk_pulldown(sub, number, n, flag)) return true;
  }
  // Accounts for the number that the end of the chain took when the menu was built.
  ++n;
  return false;
}

// ---- run-time builder ---------------------------------------------------------

// Nested lists deeper than this are not followed (they can only loop).
constexpr int kMaxNesting = 32;

// Returns a separate vector of the records carrying the item mark, so callers may remove records
// from the list while they loop over the result.
std::vector<MenuItemRecord*> items_of(int list) {
  std::vector<MenuItemRecord*> out;
  for (MenuItemRecord* r : list_objects<MenuItemRecord>(list))
    if (r && r->mark == kMenuItemMark) out.push_back(r);
  return out;
}

std::vector<MenuEntry*> entries() {
  std::vector<MenuEntry*> out;
  for (MenuEntry* e : list_objects<MenuEntry>(kMenuEntryList))
    if (e && e->mark == kMenuEntryMark) out.push_back(e);
  return out;
}

// Frees nested lists before the record that names them, and the list itself once its records are
// gone. A nested id of -1 means no nested list, and an item naming its own list is not followed.
void free_item_list(int list, int depth) {
  if (depth > kMaxNesting) return;
  for (MenuItemRecord* r : items_of(list)) {
    if (r->nested != -1 && r->nested != list) free_item_list(r->nested, depth + 1);
    list_remove_object(list, r);
    // The record is off the list by now; the temporary owner deletes it at the end of the loop
    // body.
    std::unique_ptr<MenuItemRecord> owner(r);
  }
  list_delete(list);
}

// Makes a pop-up from a driver list, following nested ids down to the depth limit; at the limit a
// nesting item is appended as an ordinary one.
HMENU make_items_popup(int list, int depth) {
  HMENU m = CreatePopupMenu();
  if (!m) return nullptr;
  for (const MenuItemRecord* r : items_of(list)) {
    if (r->nested != -1 && depth < kMaxNesting) {
      HMENU sub = make_items_popup(r->nested, depth + 1);
      AppendMenu(m, MF_POPUP, reinterpret_cast<UINT_PTR>(sub), r->text.c_str());
      continue;
    }
    UINT flags = r->separator == 1 ? MF_SEPARATOR : MF_STRING;
    if (!r->enabled) flags |= MF_GRAYED;
    if (r->checked) flags |= MF_CHECKED;
    // Going through the unsigned 16-bit type keeps a negative command from being sign-extended: -2
    // becomes 65534, which fits the 16 bits a command message carries.
    AppendMenu(m, flags, static_cast<UINT_PTR>(static_cast<std::uint16_t>(r->command)),
               r->text.c_str());
  }
  return m;
}

std::vector<MenuButton*> buttons_of(int form) {
  std::vector<MenuButton*> out;
  for (MenuButton* b : list_objects<MenuButton>(kMenuButtonList))
    if (b && b->mark == kMenuButtonMark && b->form == form) out.push_back(b);
  return out;
}

}  // namespace

// ---- pull-down builder ----------------------------------------------------------

DriverStatus build_pulldown_menu(int popup, HMENU* menu, int provider) {
  if (menu) *menu = nullptr;
  const DisplayCalls& c = display_calls();
  ProviderCall top{provider == 0 ? c.PDTOP1 : c.PDTOP2, kTopEnd};
  // One item cursor serves all entries, so the item provider delivers the items of the first
  // entry, an end code, then those of the second, and so on.
  ProviderCall sub{provider == 0 ? c.PDSUB1 : c.PDSUB2, kItemEnd};
  std::vector<PulldownEntry> tree;
  int numbers = 0;
  for (top.next(); top.code != kTopEnd; top.next()) {
    PulldownEntry e;
    e.title = top.value();
    e.enabled = top.enabled;
    // No menu handle exists yet at this point, so a build that runs out of numbers has nothing to
    // destroy.
    if (!read_items(sub, e.items, numbers)) return 0;
    tree.push_back(std::move(e));
  }
  HMENU bar = popup ? CreatePopupMenu() : CreateMenu();
  if (!bar) return 0;
  // Starts at the base and runs on across the pull-downs, which keeps ids unique over the whole
  // bar.
  int counter = kFirstNumber;
  for (size_t p = 0; p < tree.size(); ++p) {
    HMENU m = make_pulldown_popup(tree[p].items, counter);
    AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(m), tree[p].title.c_str());
    if (!tree[p].enabled) EnableMenuItem(bar, static_cast<UINT>(p), MF_BYPOSITION | MF_GRAYED);
  }
  if (menu) *menu = bar;
  return 1;
}

// Takes the running number, not the command id: item 3004 is number 4. The count n continues from
// one pull-down to the next as it did during the build.
DriverStatus enable_pulldown_item(HMENU bar, int number, int flag) {
  int n = 0;
  int count = GetMenuItemCount(bar);
  for (int i = 0; i < count; ++i)
    if (HMENU m = GetSubMenu(bar, i))
      if (walk_pulldown(m, number, n, flag)) return 1;
  return 0;
}

DriverStatus enable_pulldown_top(HMENU bar, UINT position, int flag) {
  int count = GetMenuItemCount(bar);
  // GetMenuItemCount gives -1 on failure. It has to be tested before the cast, which would turn it
  // into a huge count that lets any position through.
  if (count < 0 || position >= static_cast<UINT>(count)) return 0;
  EnableMenuItem(bar, position, MF_BYPOSITION | (flag == 1 ? MF_ENABLED : MF_GRAYED));
  return 1;
}

DriverStatus check_pulldown_item(HMENU bar, UINT command, int flag) {
  if (!bar) return 0;
  // CheckMenuItem returns the previous state, where 0 just means the item was unchecked; -1 alone
  // tells that no such item exists.
  return CheckMenuItem(bar, command, MF_BYCOMMAND | (flag == 1 ? MF_CHECKED : MF_UNCHECKED)) ==
                 static_cast<DWORD>(-1)
             ? 0
             : 1;
}

// ---- run-time builder -------------------------------------------------------------

DriverStatus menu_add_entry(const char* title, int kind, int first, int last) {
  std::unique_ptr<MenuEntry> e(new (std::nothrow) MenuEntry);
  if (!e) return kNoMemory;
  e->title = title ? title : "";
  e->kind = kind;
  e->first = static_cast<std::int16_t>(first);
  e->last = static_cast<std::int16_t>(last);
  e->item_list = new_list_id();
  DriverStatus s = list_create(e->item_list);
  if (s != 1) return s;
  // The id is copied because the entry is moved away in the next call and is still needed to
  // delete the item list if that call fails.
  const int list = e->item_list;
  s = list_append_owned(kMenuEntryList, std::move(e));
  if (s != 1) list_delete(list);
  return s;
}

DriverStatus menu_add_item(int number, const char* text, int separator, const char* text2,
                           const char* text3, int enabled, int checked, int nested) {
  // The first entry whose range holds the number, both ends included, takes the item, so with
  // overlapping ranges the earlier one in the list wins.
  for (MenuEntry* e : entries()) {
    if (number < e->first || number > e->last) continue;
    std::unique_ptr<MenuItemRecord> r(new (std::nothrow) MenuItemRecord);
    if (!r) return kNoMemory;
    // The command sent is one above the item number: item 41 sends 42.
    r->command = static_cast<std::int16_t>(number + 1);
    r->text = text ? text : "";
    r->separator = separator;
    r->text2 = text2 ? text2 : "";
    r->text3 = text3 ? text3 : "";
    r->enabled = enabled;
    r->checked = checked;
    r->nested = static_cast<std::int16_t>(nested);
    return list_append_owned(e->item_list, std::move(r));
  }
  return 0;
}

DriverStatus menu_build_bar(int popup, HMENU* menu) {
  if (menu) *menu = nullptr;
  if (popup != 0) {
    assert_failed(kModule, 165);
    menu_clear();
    return 0;
  }
  HMENU bar = CreateMenu();
  if (!bar) {
    menu_clear();
    return 0;
  }
  // Counts all entries, with or without items, so a plain entry in third place gets command 25003
  // whatever the first two are.
  int p = 0;
  for (const MenuEntry* e : entries()) {
    ++p;
    if (e->first == -1)
      AppendMenu(bar, MF_STRING, static_cast<UINT_PTR>(25000 + p), e->title.c_str());
    else
      AppendMenu(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(make_items_popup(e->item_list, 0)),
                 e->title.c_str());
  }
  // The menus hold their own copies of the texts, so the records can go as soon as the bar is
  // complete.
  menu_clear();
  if (menu) *menu = bar;
  return 1;
}

// Stacks one push button per entry, all as wide as the longest title. An entry with items also
// gets a MenuButton record that ties its window to a menu.
DriverStatus menu_build_buttons(int form) {
  const std::vector<MenuEntry*> all = entries();
  int longest = 0;
  for (const MenuEntry* e : all) longest = std::max(longest, static_cast<int>(e->title.size()));
  RECT r{};
  DriverStatus s = text_cell_rect(form, 1, 1, longest, 1, &r);
  if (s != 1) return s;
  r.right += 2;
  r.bottom += 5;
  const LONG h = r.bottom - r.top;
  int p = 0;
  for (const MenuEntry* e : all) {
    ++p;
    const bool plain = e->first == -1;
    // Plain entries use the same ids as in the menu bar. As second entry, a plain one becomes
    // 25002 and one with items 20001.
    const auto id = static_cast<std::int16_t>(plain ? 25000 + p : 20000 + p - 1);
    s = create_control(kPushButton, form, id, e->title.c_str(), 0, r.left, r.top, r.right,
                       r.bottom);
    if (s != 1) return s;
    // Moves the rectangle down one button with a gap of 4: top 10 and bottom 30 become 34 and 54.
    const LONG bottom = r.bottom;
    r.top = bottom + 4;
    r.bottom = bottom + h + 4;
    if (plain) continue;
    std::unique_ptr<MenuButton> b(new (std::nothrow) MenuButton);
    // Preset so that a failed allocation skips the block below and reaches the common cleanup.
    s = kNoMemory;
    if (b) {
      b->form = form;
      b->id = id;
      get_control_window(form, id, &b->window);
      b->menu = CreateMenu();
      if (b->menu)
        AppendMenu(b->menu, MF_POPUP,
                   reinterpret_cast<UINT_PTR>(make_items_popup(e->item_list, 0)),
                   e->title.c_str());
      // MenuButton has no destructor that frees its menu, and the record is gone after the move,
      // so the handle is kept aside for the failure case.
      HMENU made = b->menu;
      s = list_append_owned(kMenuButtonList, std::move(b));
      if (s != 1 && made) DestroyMenu(made);
    }
    if (s != 1) {
      menu_buttons_destroy(form);
      return s;
    }
  }
  menu_clear();
  return 1;
}

// Opens the menu at the button's top right corner, with its commands going to the form's window.
// The result stays 1 when TrackPopupMenu fails, since it tells what the window is and the error is
// reported separately.
int menu_button_popup(HWND button) {
  if (!button) return 0;
  for (MenuButton* b : list_objects<MenuButton>(kMenuButtonList)) {
    if (!b || b->mark != kMenuButtonMark || b->window != button) continue;
    HWND form_window = nullptr;
    get_form_window(b->form, &form_window);
    RECT r{};
    GetWindowRect(button, &r);
    if (!TrackPopupMenu(GetSubMenu(b->menu, 0), TPM_LEFTALIGN, r.right, r.top, 0, form_window,
                        nullptr))
      report_api_error(kModule, 458, "TrackPopupMenu", GetLastError());
    return 1;
  }
  return 0;
}

// Frees the menus and records of one form's buttons; DestroyMenu takes the submenus along. The
// button windows are not touched here.
DriverStatus menu_buttons_destroy(int form) {
  for (MenuButton* b : buttons_of(form)) {
    list_remove_object(kMenuButtonList, b);
    if (b->menu) DestroyMenu(b->menu);
    std::unique_ptr<MenuButton> owner(b);
  }
  return 1;
}

void menu_clear() {
  for (MenuEntry* e : entries()) {
    free_item_list(e->item_list, 0);
    list_remove_object(kMenuEntryList, e);
    std::unique_ptr<MenuEntry> owner(e);
  }
}

// Tries ids from the one after the last result and wraps from 31999 to 1000. The 31000 tries go
// round that range exactly once, and the first call starts at 1001.
std::int16_t new_list_id() {
  static std::int16_t counter = 1000;
  for (int tries = 0; tries < 31000; ++tries) {
    if (++counter >= 32000) counter = 1000;
    if (list_first(counter) != 1) return counter;
  }
  return counter;
}

}  // namespace display
