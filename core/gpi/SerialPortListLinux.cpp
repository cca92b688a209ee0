#include "BuiltinGpiManager.h"
#include "GpiLineNames.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>

// The serial devices the kernel knows: every tty under /sys/class/tty that has
// a driver behind it (virtual terminals and pseudo-terminals have none).
std::vector<std::string> SystemSerialPorts() {
    std::vector<std::string> ports;
    if (!SerialInputsSupported())
        return ports;
    DIR* dir = opendir("/sys/class/tty");
    if (!dir)
        return ports;
    while (const dirent* entry = readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        struct stat driver {};
        if (stat(("/sys/class/tty/" + name + "/device/driver").c_str(), &driver) == 0)
            ports.push_back("/dev/" + name);
    }
    closedir(dir);
    std::sort(ports.begin(), ports.end());
    return ports;
}
