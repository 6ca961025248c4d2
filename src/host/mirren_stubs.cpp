// Stand-in for the MIRREN locator split until the locator is built.
#include "host/mirren_stubs.h"

#include "vkbase/text.h"

void MR_PARSE_F(const char*, int, char* p1, int l1, char* p2, int l2, char* p3, int l3, char* p4,
                int l4, char* p5, int l5, char* p6, int l6, int& status) {
  c2f77("", p1, l1);
  c2f77("", p2, l2);
  c2f77("", p3, l3);
  c2f77("", p4, l4);
  c2f77("", p5, l5);
  c2f77("", p6, l6);
  status = -1;
}
