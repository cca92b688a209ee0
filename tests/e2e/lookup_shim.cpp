// lookup_shim, preloaded into the program: getaddrinfo as name servers
// that misbehave answer it. A name ending in .hang.invalid is never answered
// (the call does not return: a server that drops the query), one ending in
// .fail.invalid is unknown at once; every other request (and any with
// AI_NUMERICHOST, which asks no server) goes to the system's. Each name of
// those two kinds is written, a line each, to the file LOOKUP_SHIM_ASKED names.
#include <dlfcn.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
bool EndsWith(const char* text, const char* tail) {
    const size_t n = std::strlen(text), m = std::strlen(tail);
    return n >= m && std::strcmp(text + n - m, tail) == 0;
}
using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints,
                           addrinfo** res) {
    const bool numeric = hints && (hints->ai_flags & AI_NUMERICHOST);
    if (node && !numeric && (EndsWith(node, ".hang.invalid") || EndsWith(node, ".fail.invalid"))) {
        const char* asked = std::getenv("LOOKUP_SHIM_ASKED");
        if (std::FILE* file = asked ? std::fopen(asked, "a") : nullptr) {
            std::fprintf(file, "%s\n", node);
            std::fclose(file);
        }
        if (EndsWith(node, ".fail.invalid"))
            return EAI_NONAME;
        for (;;)
            sleep(1000);
    }
    const auto system = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return system(node, service, hints, res);
}
