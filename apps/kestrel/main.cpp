// Main routine of the kestrel program: everything happens in its entry routine.
#include "convert/kestrel.h"

int main() { return kestrel(); }
