// An in-process COM server that implements the GPI manager component's contract
// for the tests: lines "alpha" and "beta", an object "gamma" that is no line, and
// a listing with a null name. It counts references and calls, so a test sees
// what the program did to it.
//
// The objects are laid out by hand, entry number by entry number, exactly as the
// component has them, and independently of the program's own declarations: a
// bridge that calls a wrong entry lands on a placeholder and is caught.
#include "GpiTestServerState.h"

#include <objbase.h>
#include <oleauto.h>

#include <cwchar>
#include <new>
#include <string>

namespace {

// {01C24032-4ABD-4750-9507-C248814E6759}
const CLSID kClassId = {
    0x01C24032, 0x4ABD, 0x4750, {0x95, 0x07, 0xC2, 0x48, 0x81, 0x4E, 0x67, 0x59}};
// {5CC3B27E-DD26-4288-AC94-AF3A89CA4114}
const IID kManagerId = {
    0x5CC3B27E, 0xDD26, 0x4288, {0xAC, 0x94, 0xAF, 0x3A, 0x89, 0xCA, 0x41, 0x14}};
// {B6449BA0-617B-4249-873B-978B5678DEFE}
const IID kLineId = {0xB6449BA0, 0x617B, 0x4249, {0x87, 0x3B, 0x97, 0x8B, 0x56, 0x78, 0xDE, 0xFE}};

// Shared by every process that loads the component, so a test can move the
// lines of a program that runs in a process of its own.
TestServerState& SharedState() {
    static TestServerState* state = [] {
        HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                            sizeof(TestServerState), L"ZentrelGpiTestServerState");
        void* view = mapping ? MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
        static TestServerState fallback{};
        return view ? static_cast<TestServerState*>(view) : &fallback;
    }();
    return *state;
}
TestServerState& g_state = SharedState();
HMODULE g_module;

enum class Kind { Manager, Line, Plain };

struct Object {
    void* const* vtable;
    Kind kind;
    ULONG refs;
    int which; // line: 0 alpha, 1 beta; manager: next listing entry
};

LONG& Live(Kind kind) {
    return kind == Kind::Manager ? g_state.managers
           : kind == Kind::Line  ? g_state.lines
                                 : g_state.plainObjects;
}

Object* Make(void* const* vtable, Kind kind, int which) {
    ++Live(kind);
    return new Object{vtable, kind, 1, which};
}

HRESULT STDMETHODCALLTYPE QueryInterface(Object* self, REFIID iid, void** out) {
    const bool fits = iid == IID_IUnknown || (self->kind == Kind::Manager && iid == kManagerId) ||
                      (self->kind == Kind::Line && iid == kLineId);
    if (!fits) {
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ++self->refs; // a reference taken inside, not an AddRef call from outside
    *out = self;
    return S_OK;
}

ULONG STDMETHODCALLTYPE AddRef(Object* self) {
    ++g_state.addRefCalls;
    return ++self->refs;
}

ULONG STDMETHODCALLTYPE Release(Object* self) {
    if (self->refs == 0) {
        ++g_state.overReleases;
        return 0;
    }
    const ULONG left = --self->refs;
    if (left == 0) {
        --Live(self->kind);
        // Kept, not freed: a release past zero must find the object to count it.
        self->refs = 0;
    }
    return left;
}

HRESULT STDMETHODCALLTYPE WrongEntry(Object*) {
    ++g_state.wrongEntryCalls;
    return E_NOTIMPL;
}

HRESULT STDMETHODCALLTYPE ReadLine(Object* self, LONG* first, LONG* second, LONG* third) {
    if (g_state.readStatus[self->which] != S_OK)
        return g_state.readStatus[self->which];
    *first = g_state.values[self->which][0];
    *second = g_state.values[self->which][1];
    *third = g_state.values[self->which][2];
    return S_OK;
}

void* const kLineTable[] = {reinterpret_cast<void*>(QueryInterface),
                            reinterpret_cast<void*>(AddRef), reinterpret_cast<void*>(Release),
                            reinterpret_cast<void*>(ReadLine)};
void* const kPlainTable[] = {reinterpret_cast<void*>(QueryInterface),
                             reinterpret_cast<void*>(AddRef), reinterpret_cast<void*>(Release)};

HRESULT STDMETHODCALLTYPE OpenLine(Object*, BSTR name, IUnknown** line) {
    g_state.lastOpenNameLength = SysStringLen(name);
    wcsncpy(g_state.lastOpenName, name ? name : L"", 63);
    g_state.lastOpenName[63] = 0;
    Object* opened = nullptr;
    if (name && std::wcscmp(name, L"alpha") == 0)
        opened = Make(kLineTable, Kind::Line, 0);
    else if (name && std::wcscmp(name, L"beta") == 0)
        opened = Make(kLineTable, Kind::Line, 1);
    else if (name && std::wcscmp(name, L"gamma") == 0)
        opened = Make(kPlainTable, Kind::Plain, 0);
    else
        return E_INVALIDARG; // *line stays as the caller preset it
    *line = reinterpret_cast<IUnknown*>(opened);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE BeginList(Object* self, LONG kind) {
    ++g_state.beginListCalls;
    g_state.beginListArg = kind;
    self->which = 0;
    return S_OK;
}

HRESULT STDMETHODCALLTYPE NextLine(Object* self, LONG* index, BSTR* name, LONG* flags) {
    // alpha, a null name, beta, then the end, which also carries a name.
    static const wchar_t* const names[] = {L"alpha", nullptr, L"beta", L"end"};
    const int i = self->which < 3 ? self->which++ : 3;
    *index = i;
    *flags = 7;
    if (*name != nullptr)
        ++g_state.namesNotPreset;
    if (names[i]) {
        *name = SysAllocString(names[i]);
        ++g_state.namesDelivered;
    }
    return i < 3 ? S_OK : S_FALSE;
}

void* const kManagerTable[] = {
    reinterpret_cast<void*>(QueryInterface), // 0
    reinterpret_cast<void*>(AddRef),         // 1
    reinterpret_cast<void*>(Release),        // 2
    reinterpret_cast<void*>(WrongEntry),     // 3
    reinterpret_cast<void*>(WrongEntry),     // 4
    reinterpret_cast<void*>(WrongEntry),     // 5
    reinterpret_cast<void*>(WrongEntry),     // 6
    reinterpret_cast<void*>(WrongEntry),     // 7
    reinterpret_cast<void*>(WrongEntry),     // 8
    reinterpret_cast<void*>(WrongEntry),     // 9
    reinterpret_cast<void*>(OpenLine),       // 10
    reinterpret_cast<void*>(WrongEntry),     // 11
    reinterpret_cast<void*>(WrongEntry),     // 12
    reinterpret_cast<void*>(WrongEntry),     // 13
    reinterpret_cast<void*>(BeginList),      // 14
    reinterpret_cast<void*>(NextLine),       // 15
    reinterpret_cast<void*>(WrongEntry),     // 16
};

class Factory : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == IID_IUnknown || iid == IID_IClassFactory) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override {
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        if (iid != IID_IUnknown && iid != kManagerId)
            return E_NOINTERFACE;
        // The reference of creation is handed over as is.
        *out = Make(kManagerTable, Kind::Manager, 0);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

Factory g_factory;

const wchar_t kClassKey[] = L"CLSID\\{01C24032-4ABD-4750-9507-C248814E6759}";

} // namespace

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        g_module = instance;
    return TRUE;
}

extern "C" TestServerState* TestServerState() {
    return &g_state;
}

STDAPI DllGetClassObject(REFCLSID clsid, REFIID iid, LPVOID* out) {
    if (clsid != kClassId) {
        *out = nullptr;
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return g_factory.QueryInterface(iid, out);
}

STDAPI DllCanUnloadNow() {
    return S_FALSE;
}

STDAPI DllRegisterServer() {
    wchar_t path[MAX_PATH];
    const DWORD length = GetModuleFileNameW(g_module, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return E_FAIL;
    HKEY key;
    std::wstring server = std::wstring(kClassKey) + L"\\InprocServer32";
    if (RegCreateKeyExW(HKEY_CLASSES_ROOT, server.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return E_FAIL;
    RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(path),
                   (length + 1) * sizeof(wchar_t));
    const wchar_t model[] = L"Both";
    RegSetValueExW(key, L"ThreadingModel", 0, REG_SZ, reinterpret_cast<const BYTE*>(model),
                   sizeof model);
    RegCloseKey(key);
    return S_OK;
}

STDAPI DllUnregisterServer() {
    RegDeleteTreeW(HKEY_CLASSES_ROOT, kClassKey);
    return S_OK;
}
