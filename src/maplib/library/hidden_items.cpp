// Hidden items: the $HIDDEN value read once at library start, and the switch
// that library scans turn on and off.
#include "maplib/library/hidden_items.h"

#include "vkbase/messages.h"
#include "vkfeat/feature_names.h"

// Keeps one process-wide record of the hidden value, the hidden item number and an on/off switch;
// HIDINI has to run before the others, because it supplies the value that HIDTST compares with
// while the switch is on.
hidenv_t& hidenv() {
  static hidenv_t h;
  return h;
}

void HIDINI() {
  int number = 0;
  PSEUDO_ITEM("$HIDDEN", 7, number);
  double value = 0.0;
  // Starting at -1 sends both failures, an unknown name (number not above 0) and an unreadable
  // value, to the same fatal message.
  int status = -1;
  if (number > 0) PSEUDO_VALUE(number - PSEUDO_BASE, value, status);
  if (status != 0) {
    mesrtnC("HIDINI");
    fatalC("$HIDDEN is missing!", 0);
  }
  hidenv_t& h = hidenv();
  h.value = static_cast<int>(value);
  h.item = 0;
  h.on = 0;
}

void HIDON() { hidenv().on = 1; }
void HIDOFF() { hidenv().on = 0; }
void HIDSET(const int& number) { hidenv().item = number; }

int HIDTST(const int& value) {
  const hidenv_t& h = hidenv();
  return h.on && value == h.value ? 1 : 0;
}

int HIDINF(const int& code) {
  const hidenv_t& h = hidenv();
  switch (code) {
    case 1: return h.on;
    case 2: return h.item;
    case 3: return h.value;
    default:
      mesrtnC("HIDINF");
      mesintC(code);
      fatalC("Illegal value \"%1%\" for KINFO.", 0);
  }
}

void hidonC() { HIDON(); }
void hidoffC() { HIDOFF(); }
