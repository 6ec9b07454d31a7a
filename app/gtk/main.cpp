// The process entry: hands the process to the application start, which builds the main window and runs
// the event loop until the application quits.
#include "app/gtk/gtkInterface.h"

int main(int argc, char** argv) { return gtkApplicationMain(argc, argv); }
