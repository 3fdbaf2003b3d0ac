// Drelk: the menu loop, the file listing and the program state.
#ifndef DRELK_DRELK_MENU_H
#define DRELK_DRELK_MENU_H

// Drelk from its arguments to its exit status: the menu loop, until the
// user leaves or the input ends. Called once, by main.
int runDrelk(int argc, char **argv);

#endif
