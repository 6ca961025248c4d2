// Library locations from the master LIBRARIES table, access levels of users
// on libraries and their layers, and the current alternate id.
//
// Levels: 0 "None", 1 "Look", 2 "Browse", 3 "Operator", 4 "Manager", 5
// "Administrator"; a "$REST" row gives the level of every user without a
// row of their own. Access tables live in the "access" workspace of the
// library's location.
#pragma once

// Location of a registered library (up to 128 characters, blank-padded);
// status 0, -1 the LIBRARIES table cannot be opened, -2 not registered.
void LDREAD(const char* library, int liblen, char* location, int loclen, int& status);
// result 1 when the library is registered, else 0.
void LDEXIS(const char* library, int liblen, int& result);
// Grant `level` on the library (kind 1) or one of its layers (kind 2).
// status 0; -3 no access table; -4 a bad stored type; -5 a lower level than
// the one held; -6 the row cannot be written; -7 Administrator on a layer.
void LACGRT(const char* library, int liblen, const int& kind, const char* layer, int laylen, const int& level,
            const char* user, int userlen, int& status);
// The level a user (blank: the current id) holds on the library (kind 1) or
// a layer (kind 2). status 0; -3 no library.access; -4 a bad stored type.
// A library without layer.access answers the library level for its layers.
void LACGET(const char* library, int liblen, const int& kind, const char* layer, int laylen, const char* user,
            int userlen, int& level, int& status);
// Make an alternate id current after checking that the login (blank: the
// user's own) is a member; a blank id clears it. status 0; -1 no
// LIBRARY.IDS; -2 not a member.
void AIDSET(const char* library, int liblen, const char* id, int idlen, const char* login, int loginlen,
            const int& verbose, int& status);
// Revoke a user's rows: kind 1 the library's, 2 one layer's, 3 the
// library's and every layer's. status 0; -3 no access table; -4 a row
// cannot be deleted; -5 no such row; -6 the row is the sole
// administrator's (nothing is changed).
void LACRVK(const char* library, int liblen, const int& kind, const char* layer, int laylen, const char* user,
            int userlen, int& status);
// Add a login (blank: the user's own) to an id in the library's local
// LIBRARY.IDS. status 0; -1 the table cannot be opened or written; -2
// already a member.
void AIDADD(const char* library, int liblen, const char* id, int idlen, const char* login, int loginlen,
            int& status);
// Drop a login's membership of an id from the local table. status 0; -1
// the table cannot be written; -3 the membership is in the master table;
// AIDSET's status otherwise. The current id is kept.
void AIDDRP(const char* library, int liblen, const char* id, int idlen, const char* login, int loginlen,
            int& status);
// Delete every local row of an id. status 0; -1 it is the current id; -2
// the table cannot be opened; -3 no such id.
void AIDDEL(const char* library, int liblen, const char* id, int idlen, int& status);
// List the ids (blank id) or the members of an id, sorted, in columns.
// status 0; -1 the table cannot be opened.
void AIDLST(const char* library, int liblen, const char* id, int idlen, int& status);
// The distinct ids, or the logins of an id, local rows first, at most n of
// them into an array of texts of elemlen characters. status 0; 1 more than
// n; -1 no local table.
void AIDALL(const char* library, int liblen, const int& n, char* ids, int elemlen, int& count, int& status);
void AIDMEM(const char* library, int liblen, const char* id, int idlen, const int& n, char* logins, int elemlen,
            int& count, int& status);
// The current id, or the user's login name when none is set (32, padded).
void AIDCUR(char* id, int idlen);
// The process's login name, blank-padded.
void CHRUSR(char* name, int length);
