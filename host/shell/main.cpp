/*
 * Hands the command line to runShell and exits with its result.
 */
#include "host/shell/app_shell.h"

int main(int argc, char** argv) { return vexel::shell::runShell(argc, argv); }
