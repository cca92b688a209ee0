// Runs a command with a pseudo-terminal mapped to a COM port of the tests'
// Wine prefix, the way Wine maps COM1 to /dev/ttyS0:
//   pty_com_port <prefix> <com name> <command> [args...]
// The terminal stays open while the command runs; the mapping is removed
// afterwards. A pseudo-terminal has no modem lines, so this shows what the
// Windows build makes of a port without them, not its edge counting.
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: pty_com_port <prefix> <com name> <command> [args...]\n");
        return 2;
    }
    int master = -1, slave = -1;
    char name[256] = "";
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0) {
        std::perror("openpty");
        return 2;
    }
    std::string com = argv[2];
    for (char& c : com)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    const std::string link = std::string(argv[1]) + "/dosdevices/" + com;
    unlink(link.c_str());
    if (symlink(name, link.c_str()) != 0) {
        std::perror(link.c_str());
        return 2;
    }
    setenv("ZENTREL_PTY_COM", argv[2], 1);
    const pid_t child = fork();
    if (child == 0) {
        close(master);
        close(slave);
        execvp(argv[3], argv + 3);
        std::perror(argv[3]);
        _exit(127);
    }
    int status = 0;
    const bool waited = child > 0 && waitpid(child, &status, 0) == child;
    unlink(link.c_str());
    if (!waited)
        return 2;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
