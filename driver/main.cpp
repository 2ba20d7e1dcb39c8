// vnw: compiles a Vorlan main file and its includes and runs the program.
#include "driver/startup.h"

int main(int argc, char** argv) { StartVnw(argc, argv); }
