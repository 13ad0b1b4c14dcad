// Tollam Config Editor: the server bundle's configuration files, saved as the administrator.
#include "viewer/LogViewProgram.h"
#include "viewer/LogViewerMain.h"

int main(int argc, char **argv)
{
    return veldry::viewer::runLogViewProgram(argc, argv,
                                             veldry::viewer::LogViewProgram::configEditor());
}
