// Main routine of the rundle program: everything happens in its entry routine.
#include "census/census.h"

int main() { return rundle(); }
