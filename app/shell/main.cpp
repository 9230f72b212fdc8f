/*
 * Starts the program through VornMain without hooks, so Qt's own event loop runs.
 */
#include "VornMain.h"

int main(int argc, char** argv) { return VornMain(argc, argv); }
