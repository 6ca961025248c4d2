// Kernel file units: sixteen numbered units through which the kernel reads
// and writes its own files (stroke fonts, the error-message file, terminal
// definitions), the kernel start-up, and the conversions between text and
// one character code per integer word.
//
// Access types: 1 existing text file (read), 2 text file created when
// missing (write), 3 existing unformatted sequential file (read), 4
// unformatted sequential file created when missing (write), 5 direct-access
// record file (read and write, created when missing, filled with zero
// records), 6 existing direct-access record file (read only). Types 1, 3
// and 6 look a name that is not found and holds no "/" up in the product's
// library directory. Text lines are 80 characters; an unformatted record is
// its word count and its words (little-endian); direct-access records are
// 32-bit words in big-endian order.
#pragma once
#include <cstdint>

constexpr int UIO_UNITS = 16;
constexpr int UIO_NAME = 128;  // the longest file name a unit takes

struct UioCmn {
  int term_open = 0;                 // the terminal line is open
  int fu_open[UIO_UNITS + 1] = {};   // by unit 1..16
  int fu_lun[UIO_UNITS + 1] = {};    // host unit: unit + 20
  int fu_access[UIO_UNITS + 1] = {};
  int fu_nrec[UIO_UNITS + 1] = {};
  int fu_reclen[UIO_UNITS + 1] = {};  // words
  int fu_record[UIO_UNITS + 1] = {};
  int fu_namecodes[UIO_UNITS + 1][6] = {};
  // By host unit 21..36.
  int fu_hostfile[UIO_UNITS + 21] = {};
  int fu_handle[UIO_UNITS + 21] = {};
  char fu_name[UIO_UNITS + 21][UIO_NAME] = {};
};
UioCmn& uiocmn();

void UIOOPN(const int& unit, const char* name, int length, const int& access, const int& nrec,
            const int& reclen);
void UIOCLS(const int& unit, const int& del);
void UIORDF(const int& unit, const int& n, char* text, int length, int& eof);
void UIOWRF(const int& unit, const int& n, const char* text, int length);
void UIORDU(const int& unit, const int& n, int32_t* data, int& eof);
void UIOWRU(const int& unit, const int& n, const int32_t* data);
// Read record rec into data (fu_reclen words, native order); returns rec,
// or 0 after an error.
int UIORDR(const int& unit, const int& rec, int32_t* data);
void UIOWDR(const int& unit, const int& rec, const int32_t* data);
void UIOINQ(const int& unit, int* state);
void UIONAM(const int& unit, const char* name, int length);
void CHRTIA(const int& n, const char* text, int length, int* codes);
void IATCHR(const int& n, const int* codes, char* text, int length);
void ITOCHR(const int& value, const int& width, int* codes);
void CHRTOI(const int& n, const int* codes, int& value, int& pos);
void UIOINI();
void UIOTRM();
void uiosup(const char* name, int length);
