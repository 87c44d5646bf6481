/*
 * Program entry: passes the command line to Launcher::run and returns its exit status.
 */
#include "shell/Launcher.h"

int main(int argc, char** argv) { return Launcher::run(argc, argv); }
