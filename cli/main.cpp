// Entry of the command-line program.
#include "vexa_diff_main.h"

int main(int argc, char **argv) { return export_main(argc, argv); }
