// Menus (bars, pop-ups, the system menu, menus of the resource library),
// cursors and icons (resource pictures and .ico files).
#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>

#include "vkqorres/resources.h"
#include "win32/internal.h"

namespace w32 {
namespace {

// Keeps menus and icons in the shared state's maps, keyed by handle, and looks them up again on
// each call. A menu is a list of items, and an item may hold the handle of another menu, so
// searching, building and destroying recurse through those handles. Menus from the resource
// library are built with the same AppendMenu calls a program would use. Pictures and .ico images
// both become one pixel array and one transparency array, which DrawIcon copies to a device
// context. The bar layout is computed in one place and serves both the line count and the item
// rectangles.
HMENU new_menu(bool popup) {
  HMENU h = handle_of<HMENU>(new_handle());
  state().menus[key_of(h)].popup = popup;
  return h;
}

// The item at `item` by command (searched through the pop-ups) or position.
MenuItem* find_item(HMENU m, UINT item, UINT flags, HMENU* owner = nullptr,
                    size_t* index = nullptr) {
  // The returned pointer points into the menu's item vector, so it is good only until an item is
  // inserted or removed there.
  Menu* mm = menu(m);
  if (!mm) return nullptr;
  // A position counts within this menu alone; pop-ups are not entered.
  if (flags & MF_BYPOSITION) {
    if (item >= mm->items.size()) return nullptr;
    if (owner) *owner = m;
    if (index) *index = item;
    return &mm->items[item];
  }
  for (size_t i = 0; i < mm->items.size(); ++i) {
    MenuItem& it = mm->items[i];
    // Pop-up items never match by command. Separators are stored with id 0, so a search for
    // command 0 can stop at one.
    if (!it.sub && it.id == item) {
      if (owner) *owner = m;
      if (index) *index = i;
      return &it;
    }
    if (it.sub)
      if (MenuItem* deeper = find_item(it.sub, item, flags, owner, index)) return deeper;
  }
  return nullptr;
}

// Each call builds a fresh set of menus. A node with children becomes a pop-up, one without
// children or text a separator, and the rest are plain commands.
HMENU build_menu(const vkqorres::MenuNode& node, bool popup) {
  HMENU h = new_menu(popup);
  for (const auto& child : node.items) {
    if (!child.items.empty())
      AppendMenu(h, MF_POPUP, reinterpret_cast<UINT_PTR>(build_menu(child, true)),
                 child.text.c_str());
    else if (child.text.empty())
      AppendMenu(h, MF_SEPARATOR, 0, nullptr);
    else
      AppendMenu(h, MF_STRING, child.id, child.text.c_str());
  }
  return h;
}

// Resource names here are numbers carried in the pointer itself; callers take values up to 0xFFFF
// and the text behind a pointer is never read.
std::uintptr_t resource_id(const char* name) { return reinterpret_cast<std::uintptr_t>(name); }

// Both arrays get one entry per character, '.' included, so that one index serves both. The width
// is fixed at 32, so each row must have 32 characters or DrawIcon's j * width + i would point at
// the wrong pixel.
HICON icon_from_picture(const vkqorres::Picture& p, bool cursor, int id) {
  HICON h = handle_of<HICON>(new_handle());
  Icon& ic = state().icons[key_of(h)];
  ic.cursor = cursor;
  ic.resource = id;
  ic.width = 32;
  ic.height = static_cast<int>(p.rows.size());
  for (const std::string& row : p.rows)
    for (char c : row) {
      ic.transparent.push_back(c == '.');
      // Other characters get a colour worked out from their distance to 'a': 'a' gives (0, 128,
      // 64) and 'b' gives (97, 181, 95).
      COLORREF col = c == '#' ? RGB(0, 0, 0)
                     : c == 'o' ? RGB(255, 255, 255)
                                : RGB(((c - 'a') * 97) & 0xFF, ((c - 'a') * 53 + 128) & 0xFF,
                                      ((c - 'a') * 31 + 64) & 0xFF);
      ic.px.push_back(col);
    }
  return h;
}

// System cursors: one picture each, told apart by their resource number.
HCURSOR system_cursor(std::uintptr_t id) {
  static std::map<std::uintptr_t, HCURSOR> made;
  auto it = made.find(id);
  // DestroyIcon may have removed a cached cursor, so the handle is reused only while its icon
  // still exists; otherwise a new one is made.
  if (it != made.end() && state().icons.count(key_of(it->second))) return it->second;
  vkqorres::Picture p;
  for (int y = 0; y < 32; ++y) p.rows.push_back(std::string(32, y < 16 ? '#' : '.'));
  HCURSOR c = reinterpret_cast<HCURSOR>(icon_from_picture(p, true, static_cast<int>(id)));
  made[id] = c;
  return c;
}

std::uint32_t le32(const std::string& b, size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3])) << 24;
}
// Reads two bytes, low byte first, whatever the host's byte order. The caller must have checked
// that both bytes exist.
unsigned le16(const std::string& b, size_t at) {
  return static_cast<unsigned char>(b[at]) | static_cast<unsigned char>(b[at + 1]) << 8;
}

// One image of an .ico file: a device-independent bitmap of 1, 4, 8, 24 or
// 32 bits with its AND mask below; false when it is damaged.
bool read_ico_image(const std::string& b, size_t at, size_t size, Icon& ic) {
  // This check comes first because the fields read below lie within these 40 bytes.
  if (at + 40 > b.size() || size < 40 || at + size > b.size()) return false;
  int w = static_cast<int>(le32(b, at + 4));
  // The stored height covers the colour rows and the mask rows together, so a 32-pixel icon says
  // 64 and is halved below.
  int h2 = static_cast<int>(le32(b, at + 8));
  unsigned bits = le16(b, at + 14);
  if (w <= 0 || w > 256 || h2 <= 0 || h2 > 512 || !(bits == 1 || bits == 4 || bits == 8 ||
                                                    bits == 24 || bits == 32))
    return false;
  int h = h2 / 2;
  size_t header = le32(b, at);
  // A colour count of 0 means the full table for the depth, such as 16 entries for 4 bits. Depths
  // above 8 have no table here.
  size_t colours = bits <= 8 ? (le32(b, at + 32) ? le32(b, at + 32) : 1u << bits) : 0;
  if (colours > 256 || header > size) return false;
  size_t table = at + header, xor_at = table + colours * 4;
  // Rows are padded to 4 bytes: 32 pixels of 4 bits are 128 bits, or 16 bytes, and the mask row
  // for them is 4 bytes.
  size_t xor_row = ((static_cast<size_t>(w) * bits + 31) / 32) * 4;
  size_t and_row = ((static_cast<size_t>(w) + 31) / 32) * 4;
  size_t and_at = xor_at + xor_row * h;
  // Checks the end of the mask, the last part read, so the pixel loops need no bounds checks of
  // their own.
  if (and_at + and_row * h > at + size) return false;
  ic.width = w;
  ic.height = h;
  ic.px.assign(static_cast<size_t>(w) * h, 0);
  ic.transparent.assign(static_cast<size_t>(w) * h, false);
  for (int y = 0; y < h; ++y) {
    // Rows are stored bottom up, so the top row y = 0 is read from stored row h - 1.
    size_t row = xor_at + xor_row * (h - 1 - y), mrow = and_at + and_row * (h - 1 - y);
    for (int x = 0; x < w; ++x) {
      COLORREF c;
      if (bits <= 8) {
        size_t bit = static_cast<size_t>(x) * bits;
        unsigned v = static_cast<unsigned char>(b[row + bit / 8]);
        // The leftmost pixel sits in the highest bits. With 4 bits, x = 0 shifts by 4 and x = 1 by
        // 0, each then masked with 15.
        v = (v >> (8 - bits - bit % 8)) & ((1u << bits) - 1);
        // An index past a short colour table falls back to entry 0, which keeps the read inside
        // the table.
        if (v >= colours) v = 0;
        size_t e = table + v * 4;
        c = RGB(static_cast<unsigned char>(b[e + 2]), static_cast<unsigned char>(b[e + 1]),
                static_cast<unsigned char>(b[e]));
      } else {
        // Bytes are stored blue, green, red. The fourth byte of a 32-bit pixel is skipped, as
        // transparency comes from the mask alone.
        size_t e = row + static_cast<size_t>(x) * (bits / 8);
        c = RGB(static_cast<unsigned char>(b[e + 2]), static_cast<unsigned char>(b[e + 1]),
                static_cast<unsigned char>(b[e]));
      }
      size_t i = static_cast<size_t>(y) * w + x;
      ic.px[i] = c;
      // One mask bit per pixel, highest bit first; a set bit means the pixel is not drawn.
      ic.transparent[i] = (static_cast<unsigned char>(b[mrow + x / 8]) >> (7 - x % 8)) & 1;
    }
  }
  return true;
}

}  // namespace
}  // namespace w32

using namespace w32;

HMENU CreateMenu() { return new_menu(false); }
HMENU CreatePopupMenu() { return new_menu(true); }

// The menu returned is a new copy on each call, built as a bar, not as a pop-up.
HMENU LoadMenu(HINSTANCE instance, const char* name) {
  if (failing("LoadMenu")) return nullptr;
  std::uintptr_t id = resource_id(name);
  const vkqorres::MenuNode* node =
      is_resource_module(instance) && id <= 0xFFFF ? vkqorres::menu(static_cast<int>(id)) : nullptr;
  if (!node) return fail<HMENU>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  return build_menu(*node, false);
}

BOOL DestroyMenu(HMENU m) {
  if (failing("DestroyMenu")) return FALSE;
  Menu* mm = menu(m);
  if (!mm) return fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
  // The sub-menu handles are copied out because erasing the menu frees its items. The menu goes
  // before its pop-ups are destroyed, so a handle met again finds no menu and the recursion stops.
  std::vector<HMENU> subs;
  for (const MenuItem& it : mm->items)
    if (it.sub) subs.push_back(it.sub);
  state().menus.erase(key_of(m));
  for (HMENU s : subs) DestroyMenu(s);
  // Windows other than children forget the menu here, so GetMenu doesn't return a dead handle.
  for (auto& [k, w] : state().windows)
    if (w.menu == m && !(w.style & WS_CHILD)) w.menu = nullptr;
  return TRUE;
}

BOOL AppendMenu(HMENU m, UINT flags, UINT_PTR id, const char* text) {
  Menu* mm = menu(m);
  if (!mm) return fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
  return InsertMenu(m, static_cast<UINT>(mm->items.size()), flags | MF_BYPOSITION, id, text);
}

// Inserts before the item found by position or command. A position past the end, or a command that
// is not directly in this menu, appends instead; a match inside a pop-up does not count.
BOOL InsertMenu(HMENU m, UINT position, UINT flags, UINT_PTR id, const char* text) {
  Menu* mm = menu(m);
  if (!mm) return fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
  MenuItem it;
  // MF_BYPOSITION only says how to read `position`, so it isn't stored with the item.
  it.flags = flags & ~MF_BYPOSITION;
  it.text = (flags & MF_SEPARATOR) ? "" : text_of(text);
  // With MF_POPUP the id argument carries the handle of a menu; otherwise it is the command
  // number.
  if (flags & MF_POPUP)
    it.sub = reinterpret_cast<HMENU>(id);
  else
    it.id = id;
  size_t at = mm->items.size();
  if (flags & MF_BYPOSITION) {
    at = std::min<size_t>(position, mm->items.size());
  } else {
    HMENU owner = nullptr;
    size_t index = 0;
    if (find_item(m, position, 0, &owner, &index) && owner == m) at = index;
  }
  mm->items.insert(mm->items.begin() + static_cast<long>(at), it);
  return TRUE;
}

BOOL ModifyMenu(HMENU m, UINT position, UINT flags, UINT_PTR id, const char* text) {
  if (failing("ModifyMenu")) return FALSE;
  MenuItem* it = find_item(m, position, flags);
  if (!it) return fail<BOOL>(menu(m) ? 1456 /* menu item not found */ : ERROR_INVALID_MENU_HANDLE,
                             FALSE);
  // The flags are replaced, not merged, so a check mark or grey state is lost unless the caller
  // passes it again.
  it->flags = flags & ~MF_BYPOSITION;
  it->text = text_of(text);
  if (flags & MF_POPUP)
    it->sub = reinterpret_cast<HMENU>(id);
  else
    it->id = id;
  return TRUE;
}

// Takes out the item but leaves a pop-up attached to it alive for the caller to reuse or destroy.
// The item may sit in a nested menu, so the erase works on the owner find_item reports and not on
// `m`.
BOOL RemoveMenu(HMENU m, UINT position, UINT flags) {
  HMENU owner = nullptr;
  size_t index = 0;
  if (!find_item(m, position, flags, &owner, &index))
    return fail<BOOL>(menu(m) ? 1456 : ERROR_INVALID_MENU_HANDLE, FALSE);
  Menu* mm = menu(owner);
  mm->items.erase(mm->items.begin() + static_cast<long>(index));
  return TRUE;
}

BOOL DeleteMenu(HMENU m, UINT position, UINT flags) {
  if (failing("DeleteMenu")) return FALSE;
  MenuItem* it = find_item(m, position, flags);
  // The pop-up's handle is read before the removal, because erasing the item invalidates the
  // pointer.
  HMENU sub = it ? it->sub : nullptr;
  if (!RemoveMenu(m, position, flags)) return FALSE;
  if (sub) DestroyMenu(sub);
  return TRUE;
}

// Returns the previous grey and disabled bits, or -1 for a missing item. Passing neither bit
// enables the item; its other flags are kept.
UINT EnableMenuItem(HMENU m, UINT item, UINT flags) {
  MenuItem* it = find_item(m, item, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT old = it->flags & (MF_GRAYED | MF_DISABLED);
  it->flags = (it->flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED));
  return old;
}

DWORD CheckMenuItem(HMENU m, UINT item, UINT flags) {
  MenuItem* it = find_item(m, item, flags);
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = it->flags & MF_CHECKED;
  it->flags = (it->flags & ~MF_CHECKED) | (flags & MF_CHECKED);
  return old;
}

UINT GetMenuState(HMENU m, UINT item, UINT flags) {
  MenuItem* it = find_item(m, item, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT s = it->flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_SEPARATOR | MF_POPUP);
  // For a pop-up the item count goes above the low byte, so 3 items add 0x300. A pop-up already
  // destroyed counts as 0.
  if (it->sub) s |= static_cast<UINT>(menu(it->sub) ? menu(it->sub)->items.size() : 0) << 8;
  return s;
}

int GetMenuItemCount(HMENU m) {
  Menu* mm = menu(m);
  return mm ? static_cast<int>(mm->items.size()) : fail<int>(ERROR_INVALID_MENU_HANDLE, -1);
}

// A pop-up has no command and yields -1, the same as a bad position.
UINT GetMenuItemID(HMENU m, int position) {
  Menu* mm = menu(m);
  if (!mm || position < 0 || position >= static_cast<int>(mm->items.size()))
    return static_cast<UINT>(-1);
  const MenuItem& it = mm->items[position];
  return it.sub ? static_cast<UINT>(-1) : static_cast<UINT>(it.id);
}

HMENU GetSubMenu(HMENU m, int position) {
  Menu* mm = menu(m);
  if (!mm || position < 0 || position >= static_cast<int>(mm->items.size())) return nullptr;
  return mm->items[position].sub;
}

// Without a buffer it returns the full length, not counting the terminator. With one it cuts the
// text to fit: "&File" with size 4 gives "&Fi" and returns 3.
int GetMenuString(HMENU m, UINT item, char* buffer, int size, UINT flags) {
  MenuItem* it = find_item(m, item, flags);
  if (!it) return 0;
  if (!buffer || size <= 0) return static_cast<int>(it->text.size());
  int n = std::min<int>(size - 1, static_cast<int>(it->text.size()));
  std::memcpy(buffer, it->text.data(), n);
  buffer[n] = 0;
  return n;
}

HMENU GetMenu(HWND h) {
  Window* w = window(h);
  return w && !(w->style & WS_CHILD) ? w->menu : nullptr;
}

BOOL SetMenu(HWND h, HMENU m) {
  if (failing("SetMenu")) return FALSE;
  Window* w = window(h);
  if (!w) return fail<BOOL>(ERROR_INVALID_WINDOW_HANDLE, FALSE);
  if (w->style & WS_CHILD) return fail<BOOL>(1436 /* child window menu */, FALSE);
  if (m && !menu(m)) return fail<BOOL>(ERROR_INVALID_MENU_HANDLE, FALSE);
  // The previous menu is only detached here, not destroyed.
  w->menu = m;
  resize_surface(h);
  return TRUE;
}

// The menu is made on first request and kept with the window, so changes a program makes to it
// last. Reverting destroys it and returns null; the next ordinary call builds a fresh one.
HMENU GetSystemMenu(HWND h, BOOL revert) {
  Window* w = window(h);
  if (!w) return nullptr;
  if (revert) {
    if (w->sysmenu) DestroyMenu(w->sysmenu);
    window(h)->sysmenu = nullptr;
    return nullptr;
  }
  if (!w->sysmenu) {
    HMENU m = new_menu(true);
    AppendMenu(m, MF_STRING, 0xF120, "&Restore");
    AppendMenu(m, MF_STRING, 0xF010, "&Move");
    AppendMenu(m, MF_STRING, 0xF000, "&Size");
    AppendMenu(m, MF_STRING, 0xF020, "Mi&nimize");
    AppendMenu(m, MF_STRING, 0xF030, "Ma&ximize");
    AppendMenu(m, MF_SEPARATOR, 0, nullptr);
    AppendMenu(m, MF_STRING, SC_CLOSE, "&Close\tAlt+F4");
    window(h)->sysmenu = m;
  }
  return window(h)->sysmenu;
}

BOOL DrawMenuBar(HWND h) { return window(h) ? TRUE : FALSE; }

namespace {
// Menu bar items are laid out left to right, 8 pixels a character plus 16;
// an item that does not fit in the width starts a new line.
int bar_item_width(const MenuItem& it) { return 16 + 8 * static_cast<int>(it.text.size()); }

template <class Visit>
int lay_out_bar(const Menu& mm, int width, Visit visit) {
  int x = 0, line = 0;
  for (size_t i = 0; i < mm.items.size(); ++i) {
    int iw = bar_item_width(mm.items[i]);
    // The test for x > 0 lets an item wider than the bar stand alone on a line instead of leaving
    // an empty one before it. At width 100, two items of 56 pixels take two lines.
    if (x > 0 && x + iw > width) {
      x = 0;
      ++line;
    }
    visit(i, x, line, iw);
    x += iw;
  }
  // An empty menu still takes one line.
  return line + 1;
}
}  // namespace

int w32::menu_bar_lines(HMENU m, int width) {
  Menu* mm = menu(m);
  return mm ? lay_out_bar(*mm, width, [](size_t, int, int, int) {}) : 1;
}

BOOL GetMenuItemRect(HWND h, HMENU m, UINT position, RECT* r) {
  Window* w = window(h);
  Menu* mm = menu(m);
  if (!w || !mm || !r || position >= mm->items.size()) return FALSE;
  // A child's rectangle is relative to its parent's client area, so the parent's origin is added
  // to get screen coordinates.
  POINT o = w->parent ? client_origin(w->parent) : POINT{0, 0};
  RECT in = frame_insets(w->style, false);
  const int left = o.x + w->rect.left + in.left, top = o.y + w->rect.top + in.top;
  const int cy = GetSystemMetrics(SM_CYMENU);
  lay_out_bar(*mm, w->rect.right - w->rect.left - 2 * in.left,
              [&](size_t i, int x, int line, int iw) {
                if (i == position) *r = RECT{left + x, top + line * cy, left + x + iw, top + (line + 1) * cy};
              });
  return TRUE;
}

HCURSOR LoadCursor(HINSTANCE instance, const char* name) {
  if (failing("LoadCursor")) return nullptr;
  std::uintptr_t id = resource_id(name);
  // Without an instance, numbers from 32512 to 32650 name system cursors, and repeated loads share
  // a handle. Cursors from the resource library get a new handle on each load.
  if (!instance && id >= 32512 && id <= 32650) return system_cursor(id);
  const vkqorres::Picture* p =
      is_resource_module(instance) && id <= 0xFFFF ? vkqorres::cursor(static_cast<int>(id)) : nullptr;
  if (!p) return fail<HCURSOR>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  return reinterpret_cast<HCURSOR>(icon_from_picture(*p, true, static_cast<int>(id)));
}

HCURSOR SetCursor(HCURSOR c) {
  HCURSOR old = state().cursor;
  state().cursor = c;
  return old;
}

HCURSOR GetCursor() { return state().cursor; }

BOOL GetCursorPos(POINT* p) {
  if (failing("GetCursorPos")) return FALSE;
  if (!p) return fail<BOOL>(ERROR_INVALID_PARAMETER, FALSE);
  *p = state().cursor_pos;
  return TRUE;
}

BOOL SetCursorPos(int x, int y) {
  if (failing("SetCursorPos")) return FALSE;
  // The pointer stays on a 1024 by 768 screen: (2000, -5) becomes (1023, 0).
  state().cursor_pos = POINT{std::clamp(x, 0, 1023), std::clamp(y, 0, 767)};
  return TRUE;
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
  if (failing("LoadIcon")) return nullptr;
  std::uintptr_t id = resource_id(name);
  if (!instance && id >= 32512 && id <= 32520)
    return reinterpret_cast<HICON>(system_cursor(id + 0x10000));
  const vkqorres::Picture* p =
      is_resource_module(instance) && id <= 0xFFFF ? vkqorres::icon(static_cast<int>(id)) : nullptr;
  if (!p) return fail<HICON>(ERROR_RESOURCE_NAME_NOT_FOUND, nullptr);
  return icon_from_picture(*p, false, static_cast<int>(id));
}

HICON ExtractIcon(HINSTANCE, const char* file, UINT index) {
  if (failing("ExtractIcon")) return nullptr;
  std::ifstream in(text_of(file), std::ios::binary);
  if (!in) return fail<HICON>(ERROR_FILE_NOT_FOUND, nullptr);
  std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (b.size() < 6 || le16(b, 0) != 0 || le16(b, 2) != 1) return nullptr;
  unsigned count = le16(b, 4);
  // This index asks for the number of images; the result is a count in the shape of a handle and
  // must not be drawn or destroyed.
  if (index == 0xFFFFFFFFu) return reinterpret_cast<HICON>(static_cast<std::uintptr_t>(count));
  // The file has a 6-byte header and 16-byte entries, so reading index 0 needs at least 22 bytes.
  if (index >= count || 6 + 16 * (static_cast<size_t>(index) + 1) > b.size()) return nullptr;
  size_t entry = 6 + 16 * static_cast<size_t>(index);
  Icon ic;
  // The entry holds the image's size at offset 8 and its position at offset 12. A handle is made
  // only after the image has been read, so a damaged file leaves nothing behind.
  if (!read_ico_image(b, le32(b, entry + 12), le32(b, entry + 8), ic)) return nullptr;
  HICON h = handle_of<HICON>(new_handle());
  state().icons[key_of(h)] = std::move(ic);
  return h;
}

BOOL DestroyIcon(HICON icon) { return state().icons.erase(key_of(icon)) ? TRUE : FALSE; }

BOOL DrawIcon(HDC d, int x, int y, HICON icon) {
  auto it = state().icons.find(key_of(icon));
  if (it == state().icons.end() || !dc(d)) return FALSE;
  const Icon& ic = it->second;
  for (int j = 0; j < ic.height; ++j)
    for (int i = 0; i < ic.width; ++i) {
      size_t k = static_cast<size_t>(j) * ic.width + i;
      // Transparent pixels are skipped, so what was drawn there before shows through.
      if (!ic.transparent[k]) SetPixel(d, x + i, y + j, ic.px[k]);
    }
  return TRUE;
}
