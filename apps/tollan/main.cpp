// Main routine of the tollan program: everything happens in its entry routine.
#include "census/census.h"

int main() { return tollan(); }
