// Placeholders of absent modules: fixed answers, no work.
#include "host/placeholders.h"

#include "vkbase/messages.h"
#include "vkfeat/table_services.h"

int VALCDD(const int& code) {
  if (code < 0 || code > 4) {
    static const char text[] = "Bad CODE (VALCDD)";
    FATAL(text, sizeof text - 1, 0);
  }
  return code == 4 ? 32010 : 0;
}

void ITMEXD(const int& table, const char* item, int length, int32_t* description, int& status) {
  TAVEX2(table, item, length, description, status);
}

void IMPQRY(...) {}
void IMPGEO(...) {}
void PDTOP1(...) {}
void PDTOP2(...) {}
void PDSUB1(...) {}
void PDSUB2(...) {}

int EditGridExists(const char*) { return 0; }
int EditGridCellSize(const char*, double*) { return -1; }
int EditGridBnd(const char*, double*) { return -1; }
int EditGridOpen(const char*, ...) { return -1; }

void MRNCON(...) {}
void MRNDIS(...) {}
void MRNLCK(...) {}
void MRNREL(...) {}
void MRNQRY(...) {}

int covbldC(const char*, const char*, int, int, double, int) { return -1; }
