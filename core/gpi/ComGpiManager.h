#pragma once

// The outside GPI manager component behind the program's GPI contract (Windows).
#include "IGpiManager.h"

#include <objbase.h>
#include <oleauto.h>

// The system calls the bridge makes; tests wrap them to watch what is asked.
struct ComApi {
    HRESULT(STDAPICALLTYPE* createInstance)
    (REFCLSID, LPUNKNOWN, DWORD, REFIID, LPVOID*) = CoCreateInstance;
    BSTR(WINAPI* allocString)(const OLECHAR*, UINT) = SysAllocStringLen;
    void(WINAPI* freeString)(BSTR) = SysFreeString;
};

// The component's manager, or null when it cannot be created (not registered).
std::unique_ptr<IGpiManager> CreateComGpiManager(const ComApi& api = ComApi());
