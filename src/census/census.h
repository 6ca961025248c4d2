// The census programs' own routines: program entries and drivers, the
// rundle record-type writers, the index cursor, and tollan's reader.
#pragma once
#include <cstdint>
#include <string>

#include "vkfeat/tables.h"

// Program entries: start of the run, the arguments, the session state, the
// driver, end of the run.
int rundle();
int tollan();
// Census writer driver: output base name, line, polygon and landmark
// coverages (fixed text fields with their lengths).
void RUNDLE(const char* base, int blen, const char* lines, int llen, const char* polys, int plen,
            const char* landmarks, int mlen);
// Census reader driver: the eleven names of the tollan command (fields of
// `length` characters, one after another in `names`).
void TGRPNT(const char* names, int length, int& status);

// Record types 1 and 2. GETACD's row must hold TAV_MAXREC bytes.
void TIGFL1(const char* cover, int coverlen, const char* base, int baselen, int& status);
void GETACD(const int& table, const int& cursor, const int& userid, const int& wanted, char* row,
            int& version, long long& tlid, int& status);
void TIGWT2(const int& unit, const long long& tlid, const int& version, const double* xy, const int& count,
            int& status);

// Record types 4 and 5 and their sort procedures.
void TIGFL4(const char* cover, int coverlen, const char* base, int baselen, int& status);
void TG5INP(int& w, int32_t* record, int& end);
int TG5CMP(const int32_t* a, const int32_t* b);
void TG5OUT(int& w, int32_t* record);

// Record types 7 and 8, and the in-place sort of file 7 (0 or nonzero).
void TIGFL7(const char* cover, int coverlen, const char* base, int baselen, int& status);
void TIGFL8(const char* cover, int coverlen, const char* base, int baselen, int& status);
int sort_landmark_file(const char* name);

// Polygon records and the table copies.
void TIGFLP(const char* cover, int coverlen, const char* base, int baselen, int& status);
void TIGFLI(const char* cover, int coverlen, const char* base, int baselen, int& status);
void TIGFLA(const char* cover, int coverlen, const char* base, int baselen, int& status);
void TAVO2TIGFL(const char* type, int typelen, const char* cover, int coverlen, const char* base, int baselen,
                int& status);

// Index cursor over a table's item index (cursors 1..32).
void OPNINX(const int& table, char* item, int length, int& cursor, int& status);
void POSINX(const int& cursor, const double& value, const char* text, int textlen, int& status);
void GETINX(const int& cursor, const double& value, const char* text, int textlen, int& rec, int& status);
void CLSINX(const int& cursor);
// Whether a row read through the cursor's entry holds the entry's key in
// the indexed item: an index whose entry names another row is damaged.
bool INXROW(const int& cursor, const char* row, int rowlen, const double& value, const char* text, int textlen);
// The index file a cursor reads ("" for none).
std::string INXFILE(const int& cursor);

// tollan's sort procedures (common tgrcmn holds their units and key).
void TGRRD(int& w, int32_t* record, int& end);
int TGRCMP(const int32_t* a, const int32_t* b);
void TGRWT(int& w, int32_t* record);

// The sort workspace shared by rundle's and tollan's sorts.
struct worksp_t {
  int32_t words[32000];
};
worksp_t& worksp();
