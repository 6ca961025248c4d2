// Grid stacks of the host platform: a stack is a directory holding
// "stack.txt", a list of its layer grids (one name a line, in band order).
#pragma once
#include <string>
#include <vector>

using GridNameList = std::vector<std::string>;

// The layer names of a stack; the count, or -1 when it is no stack.
int GenStackNamesRead(const char* stack, GridNameList& names);
void StackNamesFree(GridNameList& names);
int GenStackNLayers(const char* stack);
// The union of the layers' boxes, and the first layer's cell size. 0 or -1.
int GenStackBnd(const char* stack, double box[4]);
int GenStackCellSize(const char* stack, double cellsize[2]);
// n layer names for a new stack: the stack name followed by "c1" .. "cN".
int StackLyrNamesGenerate(const char* stack, int n, GridNameList& names);
// Make (or replace) a stack of n existing grids. 0 or -1.
int StackMake(const char* stack, const char* item, int mode, int n, int flag, const GridNameList& names);
