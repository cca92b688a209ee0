/*
 * Any argument selects the command-line run; otherwise the display environment is set before the
 * application object reads it.
 */
#include "CZentrelApp.h"
#include "CommandLine.h"
#include "DisplayEnvironment.h"

int main(int argc, char** argv) {
    if (WantsCommandLine(argc, argv))
        return RunCommandLine(argc, argv);
    PrepareDisplayEnvironment();
    CZentrelApp app(argc, argv);
    app.InitInstance();
    return 0;
}
