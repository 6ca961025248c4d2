// Logical expressions of the feature library: the element stack and the
// operator-precedence relation that turn an expression into postfix form,
// the operators on texts, numbers and logical values, date constants, and
// the selection of TAVO table records by an expression.
//
// An element is a kind and a value:
//   -2 ")"   -1 "("   0 end of the list
//    1 arithmetic: 1 "+", 2 "-", 3 "/", 4 "*", 5 "**", 6 LN, 7 WD
//    2 relational: 1 EQ, 2 NE, 3 GE, 4 LE, 5 GT, 6 LT, 7 CN, 8 NC, 9 IN, 10 LK
//    3 logical: 1 AND, 2 OR, 3 XOR, 4 NOT
//    4 .. 9 operands (numeric constant, string constant, item, value list,
//      logical constant, intermediate result)
//
// Expression syntax (TAVRES and TRNXPR): tokens separated by blanks; the
// words and symbols of the element kinds above ("=", "<>", "^=", ">=",
// "<=", ">", "<", "&", "|", "||" for XOR, "^" for NOT), ".TRUE." and
// ".FALSE.", numbers and dates (yyyy-mm-dd, yyyy/mm/dd or mm/dd/yyyy, taken
// as the number yyyymmdd), quoted texts, value lists in braces ({1, 3->5},
// {'A' 'C'->'F'}) and item names; a word that names no item is a text.
// Precedence, tightest first: LN and WD; "**" (to the right); "*" and "/";
// "+" and "-"; relations; NOT; AND; OR and XOR.
#pragma once
#include <cstdint>

struct trnelm {
  int32_t kind = 0;
  int32_t value = 0;
};

// Element stack. TRNSIN empties it; TRNPSH pushes (status -1 when the
// stack is full); TRNPOP and TRNTOP give the top element (the end element
// when the stack is empty), TRNPOP also removing it.
void TRNSIN();
void TRNPSH(const trnelm& element, int& status);
void TRNPOP(trnelm& element);
void TRNTOP(trnelm& element);

// Precedence relation of the stack's top and the current element: -1 the
// top yields (shift the current element, or stop reducing), 0 both belong
// to one pair (shift), 1 reduce the top, 99 the two cannot follow each
// other.
int TRNREL(const trnelm& top, const trnelm& current);

// Operators on texts (relational EQ to LT, CN, NC, LK; arithmetic WD):
// text1 is the right operand and text2 the left, each `textlen` characters
// of which len1 and len2 count. Texts compare blank-padded, case kept. CN
// is true when text2 contains text1, NC when it does not; LK when text2
// matches the pattern text1, in which "*" or "%" stands for any run of
// characters and "?" or "_" for any one character; WD gives the length of
// text1 without its trailing blanks. result 1 or 0 (WD: the length);
// status 0, or -1 for another operator.
void TRNSTR(const int& kind, const int& op, const char* text1, const char* text2, const int& textlen,
            const int& len1, const int& len2, double& result, int& status);
// Numeric relations EQ to LT of number2 (left) to number1 (right); result 1
// or 0; status -1 for another operator.
void TRNRLO(const int& op, const double& number1, const double& number2, double& result, int& status);
// Logical operators (a value other than 0 is true); NOT takes number1.
void TRNLOG(const int& op, const double& number1, const double& number2, double& result, int& status);
// A date as the number yyyymmdd: yyyy-mm-dd, yyyy/mm/dd or mm/dd/yyyy, a
// real calendar day. status 0, or -1.
void TRNDTE(const char* text, int length, double& value, int& status);

// Selection of the records 1..nrec of an open table by an expression, in a
// bit set. mode 1 the set becomes the matching records; 2 keep only the
// set records that match; 3 add the matching records; 4 remove them.
// selected is the number of set bits among 1..nrec afterwards. status 0;
// -1 a bad table, mode or bit set, or a row that cannot be read; -2 the
// expression cannot be parsed or is not logical (messages issued). A record
// whose evaluation fails (a division by 0, an unreadable value) does not
// match.
void TAVRES(const int& table, const char* expression, int length, const int& mode, const int& nrec,
            const int& bitmap, int& selected, int& status);
int tavresC(int table, const char* expression, int mode, int nrec, int bitmap);

// Translation of an expression against an open table, for index lookups:
// TRNXPR parses it (messages shown only when `messages` is 1) and gives its
// type (1 numeric, 2 logical, 3 character); status 0, or -1 when it cannot
// be parsed. TRNIXL reduces the translation to one lookup "item relation
// constant" (a constant before the item has its relation turned round):
// the item's name, the constant as a number and as a text (up to 320
// characters) and the relation code 1 to 6; status 0, or -1 when the
// expression is no such lookup. TRNCLR forgets the translation.
void TRNXPR(const int& table, const char* expression, int length, const int& messages, int& type, int& status);
void TRNIXL(char* item, int itemlen, double& value, char* text, int textlen, int& relation, int& status);
void TRNCLR();
