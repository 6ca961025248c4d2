// Placeholders of absent modules: fixed answers, no work.
#include "host/placeholders.h"

#include "vkbase/messages.h"
#include "vkbase/text.h"
#include "vkfeat/table_services.h"

// Answers calls for services the program runs without: the plain functions give set answers or do
// nothing, and ITMEXD passes straight through to TAVEX2. The MRN routines share one installable
// service pointer instead; they turn counted texts into strings with f772c, forward the call and
// hand back the status it returns. While the pointer is null they leave their output arguments
// untouched.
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

namespace {
// Borrowed, not owned: an installed service must stay alive until it is replaced or removed with
// null.
MirrenLockService* lock_service = nullptr;
}  // namespace

void mirren_lock_service(MirrenLockService* service) { lock_service = service; }

void MRNCON(const char* database, int dblen, int& status) {
  if (lock_service) status = lock_service->connect(f772c(database, dblen));
}

void MRNDIS(const char* database, int dblen, int& status) {
  if (lock_service) status = lock_service->disconnect(f772c(database, dblen));
}

void MRNLCK(const char* database, int dblen, const int& mode, const char* path, int pathlen, const char* layer,
            int laylen, int& channel, int& status) {
  if (lock_service)
    status = lock_service->lock(f772c(database, dblen), mode, f772c(path, pathlen), f772c(layer, laylen), channel);
}

void MRNQRY(const int& channel, char* database, int dblen, int& mode, char* path, int pathlen, char* layer,
            int laylen, int& status) {
  if (!lock_service) return;
  std::string d, p, l;
  status = lock_service->query(channel, d, mode, p, l);
  // The texts are copied back whatever the status, so a query that fails and sets none of them
  // blanks all three fields.
  c2f77(d, database, dblen);
  c2f77(p, path, pathlen);
  c2f77(l, layer, laylen);
}

void MRNREL(const int& channel, int& status) {
  if (lock_service) status = lock_service->release(channel);
}

int covbldC(const char*, const char*, int, int, double, int) { return -1; }
