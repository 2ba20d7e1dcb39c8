// vnw: compiles a Vorlan main file and its includes and runs the program.
#include "diagnostics/failure.h"
#include "driver/services.h"
#include "driver/startup.h"

int main(int argc, char** argv) {
    InstallFailureReport();
    InstallServices();
    StartVnw(argc, argv);
}
