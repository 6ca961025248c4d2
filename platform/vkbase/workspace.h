// Workspaces of the base library: a workspace is a directory that holds the
// table directory "info".
#pragma once

// status 0 when the name is a workspace, else -1.
void WRKEXI(const char* name, int length, int& status);
// Create the table directory of the workspace that holds the named file
// (its directory's "info"); status 0, or -1.
void CREIFT(const char* name, int length, int& status);
