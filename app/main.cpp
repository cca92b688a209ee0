#include "CZentrelApp.h"
#include "DisplayEnvironment.h"

int main(int argc, char** argv) {
    PrepareDisplayEnvironment();
    CZentrelApp app(argc, argv);
    app.InitInstance();
    return 0;
}
