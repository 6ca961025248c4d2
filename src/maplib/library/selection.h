// The selection system: selected sets of feature numbers held in one
// temporary selection file, the current set in `selcmn`, and the routines
// that make, find, write, save and restore sets and report their counts.
#pragma once
#include <cstdint>
#include <string>

constexpr int SEL_NAMELEN = 128;
constexpr int SEL_HEADER_WORDS = 40;  // set header `selrec`
constexpr int SEL_SAVE_WORDS = 78;    // set descriptor of SELSAV / SELRST

// The selection record; fields in the order of the design.
struct selcmn_t {
  int32_t file = 0;       // temporary selection file (record file handle); 0 none
  int32_t count = 0;      // highest set index used in the file
  int32_t cls = 0;        // feature class of the current set
  int32_t state = 0;      // selection state word (SELSTA)
  int32_t curstate = 0;   // state word of the current set
  int32_t selected = 0;
  int32_t total = 0;
  int32_t next = 1;       // feature number at which SELNXT resumes
  int32_t bits = 0;       // bit set of the current set
  int32_t window = 0;     // 1 when the bit set is cut down to the window box
  int32_t index = 0;      // index of the current set in the file
  int32_t messages = 1;   // selection messages on
  int32_t sorted = 0;     // a sorted draw list serves the current set
  int32_t defined = 0;    // the current set is a real set
  int32_t lastop = 0;     // last operation code (SELOPR)
  char filename[SEL_NAMELEN];
  char name[SEL_NAMELEN];
  char subclass[SEL_NAMELEN];
  double box[4] = {};
  selcmn_t();
};
selcmn_t& selcmn();

// True for the classes whose subclass is part of a set's identity.
bool sel_has_subclass(int cls);
// The set name of a coverage (class not 0: its full path) or table (class 0
// or -1: full directory "!" owner "!" table), blank-padded to 128. Names keep
// their case: they name files on a case-sensitive file system.
std::string sel_set_name(const char* name, int length, int cls);
// Full directory "!" owner "!" table (trailing blanks of each part cut),
// blank-padded to 128.
std::string sel_table_name(const std::string& dir, const std::string& owner, const std::string& table);
// The set name of the attribute table of a coverage's feature class (class
// above 0); empty when the class has no table.
std::string sel_attribute_table(const std::string& cover, int cls, const std::string& subclass);
// A subclass blank-padded to 128 characters.
std::string sel_subclass(const char* subclass, int length);
// Pack a 40-word set header.
void sel_header(const std::string& name, int cls, int selected, int total, const std::string& subclass,
                int state, int32_t* header);
// The message "Invalid feature class code (ROUTINE)".
void sel_invalid_class(const char* routine);
// SELSEK under the selection state word for a formed set name and subclass.
void sel_seek(const std::string& name, int cls, const std::string& subclass, int& selected, int& total,
              int& found);
// Create the temporary selection file when there is none; 0 or -1 (with the
// message "Cannot create temporary selection file.").
int sel_temp_file();

void SELINI();
void SELEND();
void SELRD2(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& count,
            int& status);
void selrd(const char* name, int nlen, const int& cls, const int& count, int& status);
void SELWRT();
void SELSAV(int32_t* buffer);
void SELRST(const int32_t* buffer);
void SELUBM(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& bits,
            const int& selected, const int& total);
// SELUBM, then the selection file `file` written (SELWTF) with selection
// messages off for the write.
void SELUBF(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* file, int flen,
            const int& bits, const int& selected, const int& total);
void SELSET(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& feature,
            const int& bits);
void SELSHW(const char* name, int nlen, const char* subclass, int slen, const int& cls, int& selected,
            int& total);
void RBMLM0(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& bits,
            int& status);
void SELGAG(const int& flag);
int SELOPR(const int& code);
void SELMSG(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& selected,
            const int& total);
void SELMS2(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& selected,
            const int& total, char* text, int tlen);

// The bit set handle of the current set, for read-only use by the caller.
void SELBIT(int& bits);
// 1 in `meets` when the segment p1-p2 (x, y each) meets the closed box
// (xmin, ymin, xmax, ymax), else 0.
void SEGBOX(const double* p1, const double* p2, const double* box, int& meets);

// Membership queries and window pre-selection.
void SELMEM(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& selected, int& total);
void SELGET(const char* name, int nlen, const int& cls, int& selected, int& total);
void SELNXT(int& feature);
int QSELCT(const int& feature);
// Terminated-string forms of SELMEM and SELNXT.
void selmemC(const char* name, int cls, const char* subclass, int* selected, int* total);
void selnxtC(int* feature);

// Copying, combining, deleting and swapping sets.
void SELCPY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& from,
            const int& to);
void SELJOIN(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& opcode,
             const int& a, const int& b, const int& c, int& status);
void SELCLR();
void SELCL1(const char* name, int nlen, const int& cls, const char* subclass, int slen, int& status);
void SELCLC(const char* name, int nlen);
void SELCLS(const int& state);
void SELSWP(const char* file, int flen, char* oldname, int olen, int& status);

// Selection by box: mode 1 adds, 2 keeps, 4 removes the features of a class
// that meet the box (xmin, ymin, xmax, ymax); a negative mode counts only
// features wholly inside. SELBX2 tests the current set's nodes, sections or
// routes and sets the bits of those that pass in `result`.
void SELBOX(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            const double* box, int& selected, int& total, int& status);
void SELBX2(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            const double* box, const int& result, int& count, int& total, int& status);

// Selection by expression: mode 1 adds the features of a class (or the
// records of a table, class 0) that match, 2 keeps only those, 4 removes
// them, 3 inverts the set; a blank expression selects all (1) or none (2,
// 4). status 0; -1 a file or table cannot be opened; -2 the selection
// failed; -3 the expression is in error.
void SELSEL(const char* name, int nlen, const int& cls, const char* subclass, int slen, const int& mode,
            const char* expression, int elen, int& selected, int& total, int& status);
// Selection by key table: opcode 1 adds, 2 keeps only, 4 removes the
// features whose item value occurs in the key item of the selected records
// (keybits) of the open key table; 5 removes those whose value occurs among
// the records not selected. status 0 or -1 to -6.
void SELKEY(const char* name, int nlen, const int& cls, const char* subclass, int slen, const char* item,
            int ilen, const int& opcode, const int& keytable, const char* keyitem, int klen, const int& keybits,
            int& selected, int& total, int& status);
struct tavitm;
// Selection by internal feature numbers held in the key item of the
// selected key records; the caller's bit set is replaced by the result.
// status 0; -1 the key item is not of type B or I; -2 a number outside
// 1..total (nothing changed).
void SELIID(const int& keytable, const int& keycount, const tavitm& keydef, const int& total, const int& opcode,
            int& bits, const int& keybits, int& status);

// Selection files. SELWTF writes every set and the group-by rules to a new
// file, SELWTS the sets of the selection state word. SELRDF reads a file's
// sets into a new temporary selection file; mode 0 drops the held sets
// first, 1 the file's set wins over a held one of the same key, 2 the held
// one wins, 3 to 6 combine them (AND, OR, XOR, held AND NOT file). A set
// whose coverage or table no longer fits it is skipped. SELRDFMRG reads the
// sets of state `filter` only, tagged with `state`. SELRFC and SELRMC read
// from an open record file from header record `start`; count = sets read.
void SELWTF(const char* file, int flen);
void SELWTS(const char* file, int flen);
void SELRDF(const char* file, int flen, const int& mode);
void SELRDFMRG(const char* file, int flen, const int& mode, const int& filter, const int& state);
void SELRFC(const int& channel, const int& mode, const int& start, int& count);
void SELRMC(const int& channel, const int& mode, const int& filter, const int& state, const int& start,
            int& count);
// List the sets of a selection file (the temporary file when the name is
// blank) that belong to the selection state word, one line each. SELLST2
// lists from header record `start` of an open file (0: the temporary file),
// converting the header integers when `swap` is set; found 1 when a set
// was listed.
void SELLST(const char* file, int flen);
void SELLST2(const int& channel, const int& start, const int& swap, int& found);
// Write sets into an open selection file after a deleted record at its
// end: mode 0 every set, 3 those of `state` (both with the group-by part),
// 1 the sets of a name (every tile of a library layer) under the selection
// state word, other modes under `state`. count = sets written.
void SELWT3(const int& channel, const int& mode, const char* name, int nlen, const int& cls, const char* subclass,
            int slen, const int& state, int& count);
// Write the sets of a name under `state` with their headers at record,
// record + 3, ...; record ends on the last record written for a layer, and
// moves on by 2 for a single set whether or not it was found.
void SELWT4(const int& channel, int& record, const char* name, int nlen, const int& cls, const char* subclass,
            int slen, const int& state);
