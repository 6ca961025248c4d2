// MIRREN locator paths (database@library@workspace!owner!table), the
// registry of open MIRREN libraries, bridges to a few host routines, and the
// MIRREN client entries, which reach no MIRREN service in this system.
#pragma once

// Terminated strings; outputs are buffers of at least 256 bytes. 0 or -1.
// mr_parse parts: 1 full path of the workspace holding the table, 2 owner,
// 3 table, 4 database, 5 library, 6 sub-directory of the table directory.
int mr_parse(const char* path, char* p1, char* p2, char* p3, char* p4, char* p5, char* p6);
int mr_split(const char* path, char* database, char* library, char* workspace, char* owner, char* table);
int mr_build(const char* database, const char* library, const char* workspace, const char* owner,
             const char* table, char* out);
// Registry: 0, -1 (an argument missing, no match), -2 (memory).
int mr_add(const char* database, const char* library);
int mr_drop(const char* database, const char* library);
// mode 0 the only pair, 1 the first pair of a library, 2 the pair of a database.
int mr_find(int mode, const char* text, char* database, char* library);
// Number of registered pairs (for tests and tools).
int mr_count();

// Routine-style forms (blank-padded texts with lengths, status last).
void MR_PARSE_F(const char* path, int plen, char* p1, int l1, char* p2, int l2, char* p3, int l3, char* p4,
                int l4, char* p5, int l5, char* p6, int l6, int& status);
void MR_SPLIT_F(const char* path, int plen, char* db, int l1, char* lib, int l2, char* ws, int l3, char* owner,
                int l4, char* table, int l5, int& status);
void MR_BUILD_F(const char* db, int l1, const char* lib, int l2, const char* ws, int l3, const char* owner, int l4,
                const char* table, int l5, char* path, int plen, int& status);
void MR_ADD_F(const char* db, int l1, const char* lib, int l2, int& status);
void MR_DROP_F(const char* db, int l1, const char* lib, int l2, int& status);
void MR_FIND_F(const int& mode, const char* text, int tlen, char* db, int l1, char* lib, int l2, int& status);

// Bridges of the terminated-string style to host routines.
void messagC(int flag);
int valselC(int code);
int selstaC(int code);
int selsekC(const char* name, int code, const char* name2, int value, int* selected, int* total);
void valsel2C(int code, int* value, char* text);
int seldscC(const char* name, int code, const char* name2, int* selected, int* total);

// The MIRREN client behind the entries. This base answers the fixed results
// of a client that reaches no service; a peer (tests) overrides what it
// knows. Text outputs are buffers of 256 bytes; the entries check for
// missing outputs (-17) before asking the client.
struct MirrenClient {
  virtual ~MirrenClient() = default;
  virtual int table_check(const char* text, char* details);
  virtual int resolve(const char* text, int a, int b, double* number, char* out, int c);
  virtual int next(int a, int b, char* out);
  virtual int end();
  virtual int select(const char* text, int a, int b);
  virtual int split_name(const char* text, int a, char* o1, char* o2, char* o3, int* out);
  virtual int compose(const char* t1, const char* t2, const char* t3, int a, char* out);
  // The selection release: told the state word of each deleted set (-1 when
  // every set goes); nothing comes back.
  virtual void selection_release(int) {}
};
// Install a client (null: the fixed results again); the caller keeps it.
void mirren_client(MirrenClient* peer);

// MIRREN client entries (-17 for a missing output).
int mrc_table_check(const char* text, char* details);
int mrc_resolve(const char* text, int a, int b, double* number, char* out, int c);
int mrc_next(int a, int b, char* out);
int mrc_end();
int mrc_select(const char* text, int a, int b);
int mrc_split_name(const char* text, int a, char* o1, char* o2, char* o3, int* out);
int mrc_compose(const char* t1, const char* t2, const char* t3, int a, char* out);
void mrc_release(int a);
int mrc_spare_1(const char* text, int a, const char* t1, const char* t2, const char* t3, int b);
int mrc_spare_2(const char* text);
int mrc_spare_3(const char* text);
int mrc_spare_4(const char* text, int a, const char* t1, const char* t2, char* out, int b);
int mrc_spare_5(const char* text);
int mrc_spare_6(const char* text, int a);
int mrc_spare_7();

void MRC_TABLE_CHECK_F(const char* text, int tlen, char* details, int dlen, int& status);
void MRC_RESOLVE_F(const char* text, int tlen, const int& a, const int& b, double& number, char* out, int olen,
                   const int& c, int& status);
void MRC_NEXT_F(const int& a, const int& b, char* out, int olen, int& status);
void MRC_END_F(int& status);
void MRC_SELECT_F(const char* text, int tlen, const int& a, const int& b, int& status);
void MRC_SPLIT_NAME_F(const char* text, int tlen, const int& a, char* o1, int l1, char* o2, int l2, char* o3,
                      int l3, int& out, int& status);
void MRC_COMPOSE_F(const char* t1, int l1, const char* t2, int l2, const char* t3, int l3, const int& a, char* out,
                   int olen, int& status);
void MRC_RELEASE_F(const int& a);
void MRC_SPARE_1_F(const char* text, int tlen, const int& a, const char* t1, int l1, const char* t2, int l2,
                   const char* t3, int l3, const int& b, int& status);
void MRC_SPARE_2_F(const char* text, int tlen, int& status);
void MRC_SPARE_3_F(const char* text, int tlen, int& status);
void MRC_SPARE_4_F(const char* text, int tlen, const int& a, const char* t1, int l1, const char* t2, int l2,
                   char* out, int olen, const int& b, int& status);
void MRC_SPARE_5_F(const char* text, int tlen, int& status);
void MRC_SPARE_6_F(const char* text, int tlen, const int& a, int& status);
void MRC_SPARE_7_F(int& status);
