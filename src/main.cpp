/*
 * Passes the command line to the application class, whose result becomes the exit status.
 */
#include "app/QuillstackApp.h"

int main(int argc, char* argv[])
{
    return qs::QuillstackApp::main(argc, argv);
}
