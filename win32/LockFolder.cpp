/*
 * Asks Windows for the temporary folder; a failed or oversized answer gives an empty string.
 */
#include "LockFolder.h"

#include <windows.h>

std::string InstanceLockFolder() {
    char temp[MAX_PATH + 1] = "";
    const DWORD n = GetTempPathA(sizeof temp, temp);
    return n > 0 && n < sizeof temp ? std::string(temp, n) : std::string();
}
