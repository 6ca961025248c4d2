// The MIRREN locator split of feature call slot 1. Until the map-library
// subsystem builds it, a stand-in that blanks the six parts and fails.
#pragma once

// Split a locator path (database@library@workspace!owner!table) into the
// directory holding the table and five further parts; status 0 or -1.
void MR_PARSE_F(const char* path, int plen, char* p1, int l1, char* p2, int l2, char* p3, int l3,
                char* p4, int l4, char* p5, int l5, char* p6, int l6, int& status);
