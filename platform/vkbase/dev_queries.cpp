// Queries of the run environment.
#include "vkbase/dev_queries.h"

#include "vkbase/messages.h"

// Answers the environment queries with fixed values and passes template filling on to MESSUB
// unchanged.
int AM_I_NMX() { return 0; }
int VRXINT(const int&) { return 0; }
void VRXDPR() {}
void MESFUL(const char* templ, int length, char* out, int out_length) {
  MESSUB(templ, length, out, out_length);
}
