// Moves a line of the test GPI component from outside the program:
//   gpitestpulse <alpha|beta> <value index 0..2> <amount to add>
// The component keeps its lines in memory shared by every process using it.
#include "GpiTestServerState.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char** argv) {
    if (argc != 4 || (std::strcmp(argv[1], "alpha") != 0 && std::strcmp(argv[1], "beta") != 0)) {
        std::fprintf(stderr, "usage: gpitestpulse <alpha|beta> <0|1|2> <amount>\n");
        return 2;
    }
    HMODULE server = LoadLibraryA("gpitestserver.dll");
    auto state = server ? reinterpret_cast<TestServerStateFn>(
                              reinterpret_cast<void*>(GetProcAddress(server, "TestServerState")))
                        : nullptr;
    if (!state) {
        std::fprintf(stderr, "gpitestpulse: no test component\n");
        return 1;
    }
    const int line = argv[1][0] == 'a' ? 0 : 1;
    const int index = std::atoi(argv[2]) % 3;
    InterlockedExchangeAdd(&state()->values[line][index], std::atol(argv[3]));
    std::printf("%s[%d] = %ld\n", argv[1], index, state()->values[line][index]);
    return 0;
}
