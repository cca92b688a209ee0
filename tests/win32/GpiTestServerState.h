#pragma once

// What the test GPI component records and what the test sets on it. The test
// reaches it through the component's exported TestServerState().
#include <windows.h>

struct TestServerState {
    // Objects alive, by kind.
    LONG managers;
    LONG lines;
    LONG plainObjects; // opened objects that are not lines
    // Misuse seen: AddRef called from outside, Release past zero, a call on an
    // entry the program must not use.
    LONG addRefCalls;
    LONG overReleases;
    LONG wrongEntryCalls;
    // BeginList.
    LONG beginListCalls;
    LONG beginListArg;
    // The last name given to OpenLine, with the length of its COM string.
    WCHAR lastOpenName[64];
    UINT lastOpenNameLength;
    // Values of the lines "alpha" and "beta" and what ReadLine returns for them.
    LONG values[2][3];
    HRESULT readStatus[2];
    // Names the component delivered through NextLine, and calls whose name was
    // not preset to null by the caller.
    LONG namesDelivered;
    LONG namesNotPreset;
};

using TestServerStateFn = TestServerState* (*)();
