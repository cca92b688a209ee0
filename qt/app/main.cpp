/*
 * Runs a command-line request if there is one, else starts the windowed program. The command line
 * comes first, so it needs no display.
 */
#include "qt/app/CZentrelApp.h"
#include "qt/app/CommandLine.h"
#include "DisplayCheck.h"
#include "DisplayEnvironment.h"

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (WantsCommandLine(argc, argv))
        return RunCommandLine(argc, argv);
    // Must precede both the check, which reads the QT_QPA_PLATFORM set here, and the application
    // object, which reads the environment when constructed.
    PrepareDisplayEnvironment();
    std::string why;
    if (!DisplayAvailable(&why)) {
        std::fprintf(stderr, "Zentrel needs a graphical display: %s.\n", why.c_str());
        return 1;
    }
    CZentrelApp app(argc, argv);
    app.InitInstance();
    return app.ExitCode();
}
