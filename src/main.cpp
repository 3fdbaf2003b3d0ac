// Drelk's entry point; all of Drelk is in the units it links.
#include "DrelkMenu.h"

int main(int argc, char **argv) { return runDrelk(argc, argv); }
