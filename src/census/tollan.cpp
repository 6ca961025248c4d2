// Entry routine of the census reader program.
#include "census/census.h"
#include "host/run.h"

void TGRPNT(const char*, int, int& status) { status = 0; }

int tollan() {
  AENTER();
  ARGRCV();
  char names[11][128];
  for (auto& n : names) ARGRCH(n, 128);
  ARGEND();
  int status = 0;
  TGRPNT(&names[0][0], 128, status);
  AEXIT();
  return 0;
}
