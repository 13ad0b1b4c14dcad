// Tollam Log Viewer: the server bundle's log files, one at a time.
#include "viewer/LogViewProgram.h"
#include "viewer/LogViewerMain.h"

int main(int argc, char **argv)
{
    return veldry::viewer::runLogViewProgram(argc, argv,
                                             veldry::viewer::LogViewProgram::logViewer());
}
