// Resources of the host (menus, dialogs, cursors, icons, accelerators),
// found by the window system through the module "vkqorres".
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Link the host resource library; nothing is needed on this platform.
void VK_DLL_LINK();

namespace vkqorres {

// A menu: popups carry items; an item with id 0 and no text is a separator.
struct MenuNode {
  std::string text;
  unsigned id = 0;
  std::vector<MenuNode> items;  // not empty for a popup
};

// A dialog template in dialog units (a quarter of the font's average
// character width across, an eighth of its height down).
struct DialogItem {
  std::string cls;  // "BUTTON", "LISTBOX", "STATIC", "EDIT"
  std::string text;
  int id = 0;
  std::uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
};
struct Dialog {
  std::uint32_t style = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string caption;
  int font_size = 8;
  std::string font;
  std::vector<DialogItem> items;
};

struct Accelerator {
  std::uint8_t flags;  // virtual key, shift, control bits of the window system
  std::uint16_t key;
  std::uint16_t command;
};

// A 32 x 32 picture of an icon or cursor: rows top first, '.' transparent,
// '#' black, 'o' white, other letters colours of the icon's own choice.
struct Picture {
  std::vector<std::string> rows;
  int hot_x = 0, hot_y = 0;
};

// Lookups by resource id; null when the library has no such resource.
const MenuNode* menu(int id);
const Dialog* dialog(int id);
const std::vector<Accelerator>* accelerators(int id);
const Picture* icon(int id);
const Picture* cursor(int id);

}  // namespace vkqorres
