/*
 * Passes the command line on unchanged; quor2d_main's return value becomes the exit status.
 */
#include "src/main.h"

int main(int argc, char** argv) { return quor2d::cli::quor2d_main(argc, argv); }
