// Entry points of modules these programs do not carry (an editing module,
// an image processor, a MIRREN database client, pull-down menu content, a
// grid editor). Each answers that its module is absent.
#pragma once
#include <cstdint>
#include <string>

// Code 4 gives 32010, codes 0 to 3 give 0; any other is fatal
// "Bad CODE (VALCDD)".
int VALCDD(const int& code);
// An item's four-word description (position, width, type, decimals) as the
// table services give it, their status passed on.
void ITMEXD(const int& table, const char* item, int length, int32_t* description, int& status);
// Image-processor queries: do nothing.
void IMPQRY(...);
void IMPGEO(...);
// Pull-down menu item providers: do nothing and fill nothing.
void PDTOP1(...);
void PDTOP2(...);
void PDSUB1(...);
void PDSUB2(...);
// The edit grid: there is none.
int EditGridExists(const char* grid);
int EditGridCellSize(const char* grid, double* cellsize);
int EditGridBnd(const char* grid, double* extent);
int EditGridOpen(const char* grid, ...);
// MIRREN database connections and locks. Without a lock service they do
// nothing: no output is written (a lock channel is not set, a status keeps
// its value). Tests install a service that answers in their place.
struct MirrenLockService {
  virtual ~MirrenLockService() = default;
  virtual int connect(const std::string& database) = 0;
  virtual int disconnect(const std::string& database) = 0;
  // Status, with the channel of the lock taken.
  virtual int lock(const std::string& database, int mode, const std::string& path, const std::string& layer,
                   int& channel) = 0;
  virtual int query(int channel, std::string& database, int& mode, std::string& path, std::string& layer) = 0;
  virtual int release(int channel) = 0;
};
// Install a service (null: none again); the caller keeps it.
void mirren_lock_service(MirrenLockService* service);
void MRNCON(const char* database, int dblen, int& status);
void MRNDIS(const char* database, int dblen, int& status);
void MRNLCK(const char* database, int dblen, const int& mode, const char* path, int pathlen, const char* layer,
            int laylen, int& channel, int& status);
void MRNQRY(const int& channel, char* database, int dblen, int& mode, char* path, int pathlen, char* layer,
            int laylen, int& status);
void MRNREL(const int& channel, int& status);
// Coverage building: the coverage is not built (-1).
int covbldC(const char* input, const char* output, int zero1, int zero2, double tolerance, int option);
