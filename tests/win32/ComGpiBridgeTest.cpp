// The COM bridge against the test component, in a real COM runtime.
#include "ComGpiManager.h"
#include "ConfigLoader.h"
#include "GpiPoller.h"
#include "GpiTestServerState.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Loaded on first use and never unloaded, so the address behind State() stays valid from test to
// test.
HMODULE Server() {
    static HMODULE module = LoadLibraryW(L"gpitestserver.dll");
    return module;
}

// Needs a loaded server: SetUp asserts that before its first call here.
TestServerState& State() {
    auto fn = reinterpret_cast<TestServerStateFn>(
        reinterpret_cast<void*>(GetProcAddress(Server(), "TestServerState")));
    return *fn();
}

// What the bridge asked of the system.
struct Calls {
    CLSID clsid{};
    IID iid{};
    DWORD context = 0;
    // This and outPreset start non-null, so a later check for null proves that WatchCreate
    // recorded a null and not that nothing was written.
    IUnknown* outer = reinterpret_cast<IUnknown*>(1);
    void* outPreset = reinterpret_cast<void*>(1);
    int creates = 0;
    int allocs = 0;
    int frees = 0;
};
Calls g_calls;

// Records the arguments, then forwards to the real COM call. The value in *out is read first,
// because CoCreateInstance overwrites it.
HRESULT STDAPICALLTYPE WatchCreate(REFCLSID clsid, LPUNKNOWN outer, DWORD context, REFIID iid,
                                   LPVOID* out) {
    ++g_calls.creates;
    g_calls.clsid = clsid;
    g_calls.iid = iid;
    g_calls.context = context;
    g_calls.outer = outer;
    g_calls.outPreset = *out;
    return CoCreateInstance(clsid, outer, context, iid, out);
}
BSTR WINAPI WatchAlloc(const OLECHAR* text, UINT length) {
    ++g_calls.allocs;
    return SysAllocStringLen(text, length);
}
// SysFreeString accepts null and does nothing with it, so a null is passed on but not counted;
// otherwise the balance in TearDown would be off.
void WINAPI WatchFree(BSTR text) {
    if (text)
        ++g_calls.frees;
    SysFreeString(text);
}

ComApi Watched() {
    ComApi api;
    api.createInstance = WatchCreate;
    api.allocString = WatchAlloc;
    api.freeString = WatchFree;
    return api;
}

// Resets both records before a test and checks for leaks after it. TearDown runs once the test
// body's locals are destroyed, so managers and lines held there have been released by then.
struct Bridge : ::testing::Test {
    void SetUp() override {
        ASSERT_NE(Server(), nullptr);
        State() = TestServerState{};
        g_calls = Calls{};
    }
    void TearDown() override {
        EXPECT_EQ(State().addRefCalls, 0);
        EXPECT_EQ(State().overReleases, 0);
        EXPECT_EQ(State().wrongEntryCalls, 0);
        EXPECT_EQ(State().managers, 0);
        EXPECT_EQ(State().lines, 0);
        EXPECT_EQ(State().plainObjects, 0);
        // The bridge must free the strings it allocates and also the names the component hands
        // over: no allocations and three delivered names call for three frees.
        EXPECT_EQ(g_calls.frees, g_calls.allocs + State().namesDelivered);
    }
};

// The inner block destroys the manager before the recorded call is examined.
TEST_F(Bridge, CreatesTheComponentAsRegistered) {
    {
        auto manager = CreateComGpiManager(Watched());
        ASSERT_TRUE(manager);
        EXPECT_EQ(State().managers, 1);
    }
    EXPECT_EQ(g_calls.creates, 1);
    CLSID clsid;
    IID iid;
    ASSERT_EQ(CLSIDFromString(L"{01C24032-4ABD-4750-9507-C248814E6759}", &clsid), S_OK);
    ASSERT_EQ(IIDFromString(L"{5CC3B27E-DD26-4288-AC94-AF3A89CA4114}", &iid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(g_calls.clsid, clsid));
    EXPECT_TRUE(IsEqualIID(g_calls.iid, iid));
    // 0x17 is CLSCTX_ALL: in-process server and handler, local server and remote server (1 + 2 + 4
    // + 0x10).
    EXPECT_EQ(g_calls.context, 0x17u);
    EXPECT_EQ(g_calls.outer, nullptr);
    EXPECT_EQ(g_calls.outPreset, nullptr);
}

TEST_F(Bridge, ListsNamesWithNullNameAndEnd) {
    auto manager = CreateComGpiManager(Watched());
    ASSERT_TRUE(manager);
    EXPECT_EQ(manager->BeginList(2), 0);
    EXPECT_EQ(State().beginListCalls, 1);
    EXPECT_EQ(State().beginListArg, 2);
    std::vector<std::string> names;
    int32_t status;
    for (;;) {
        int32_t index = -1, flags = -1;
        // Set afresh for each call: if NextLine left a null name untouched, "stale" would appear
        // in the list instead of "<null>".
        std::optional<std::string> name = std::string("stale");
        status = manager->NextLine(&index, &name, &flags);
        if (status != 0)
            break;
        names.push_back(name ? *name : "<null>");
    }
    EXPECT_NE(status, 0);
    EXPECT_EQ(names, (std::vector<std::string>{"alpha", "<null>", "beta"}));
    EXPECT_EQ(State().namesNotPreset, 0);
    // Every name was freed, the one that came with the end included.
    EXPECT_EQ(State().namesDelivered, 3);
}

// Covers a line's whole life: the name reaches the component with its length, the line still reads
// after its manager is gone, and its release brings the count back to zero.
TEST_F(Bridge, OpensKnownLinesAndReadsThem) {
    auto manager = CreateComGpiManager(Watched());
    ASSERT_TRUE(manager);
    auto alpha = manager->OpenLine("alpha");
    ASSERT_TRUE(alpha);
    EXPECT_EQ(std::wstring(State().lastOpenName), L"alpha");
    EXPECT_EQ(State().lastOpenNameLength, 5u);
    EXPECT_EQ(State().lines, 1);
    manager.reset(); // lines outlive their manager
    State().values[0][0] = 4;
    State().values[0][1] = 9;
    State().values[0][2] = -1;
    int32_t a = 0, b = 0, c = 0;
    EXPECT_EQ(alpha->ReadLine(&a, &b, &c), 0);
    EXPECT_EQ(a, 4);
    EXPECT_EQ(b, 9);
    EXPECT_EQ(c, -1);
    State().readStatus[0] = E_FAIL;
    EXPECT_NE(alpha->ReadLine(&a, &b, &c), 0);
    // S_FALSE passes COM's SUCCEEDED test, yet ReadLine must report it as non-zero, so only S_OK
    // counts as a good reading.
    State().readStatus[0] = S_FALSE;
    EXPECT_NE(alpha->ReadLine(&a, &b, &c), 0);
    alpha.reset();
    EXPECT_EQ(State().lines, 0);
}

TEST_F(Bridge, UnknownNamesAndObjectsWithoutTheLineInterfaceGiveNoLine) {
    auto manager = CreateComGpiManager(Watched());
    ASSERT_TRUE(manager);
    EXPECT_FALSE(manager->OpenLine("nothing"));
    EXPECT_FALSE(manager->OpenLine(""));
    // The empty name still reaches the component: the length recorded for "nothing" was 7 and is
    // now 0.
    EXPECT_EQ(State().lastOpenNameLength, 0u);
    EXPECT_FALSE(manager->OpenLine("gamma"));
    EXPECT_EQ(State().plainObjects, 0); // released at once
}

// A name the system cannot convert (here: no memory for it) opens no line and
// throws nothing.
TEST_F(Bridge, NameThatCannotBeConvertedGivesNoLine) {
    ComApi api = Watched();
    // This replacement does not touch g_calls.allocs, and a null free is not counted either, so
    // TearDown's balance still holds.
    api.allocString = [](const OLECHAR*, UINT) -> BSTR { return nullptr; };
    auto manager = CreateComGpiManager(api);
    ASSERT_TRUE(manager);
    std::unique_ptr<IGpiLine> line;
    EXPECT_NO_THROW(line = manager->OpenLine("alpha"));
    EXPECT_FALSE(line);
    EXPECT_EQ(State().lines, 0);
}

TEST_F(Bridge, NamesConvertFromTheAnsiCodePageWithTheirExactLength) {
    auto manager = CreateComGpiManager(Watched());
    ASSERT_TRUE(manager);
    const std::string name = "Bahn \xE4\xF6";
    EXPECT_FALSE(manager->OpenLine(name));
    wchar_t expected[16] = {};
    // The expected text is converted here with the thread's ANSI code page, so the test does not
    // fix which characters the two high bytes become. With an explicit size no terminator is
    // counted: five ASCII bytes and two high ones give 7.
    const int length = MultiByteToWideChar(CP_THREAD_ACP, 0, name.data(),
                                           static_cast<int>(name.size()), expected, 16);
    ASSERT_EQ(length, 7);
    EXPECT_EQ(State().lastOpenNameLength, 7u);
    EXPECT_EQ(std::wstring(State().lastOpenName), std::wstring(expected, 7));
}

// Changes the registration that the other tests rely on. The check between the two calls is an
// EXPECT, which lets the test go on to DllRegisterServer even when it fails; an ASSERT would
// return and leave the component unregistered.
TEST_F(Bridge, UnregisteredComponentGivesNoManager) {
    auto unregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(Server(), "DllUnregisterServer")));
    auto reregister = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
        reinterpret_cast<void*>(GetProcAddress(Server(), "DllRegisterServer")));
    ASSERT_TRUE(unregister && reregister);
    unregister();
    EXPECT_FALSE(CreateComGpiManager(Watched()));
    EXPECT_EQ(g_calls.creates, 1);
    reregister();
    EXPECT_TRUE(CreateComGpiManager(Watched()));
}

TEST_F(Bridge, ConfigLinesBindThroughTheComponentAndCountLaps) {
    // The whole path: config.ini names a component line, the poller takes a lap.
    TempDir dir;
    // Keys count from 1 and the set from 0: gpi2 lands in lines[1] and gpi3 in lines[2], which
    // stays empty because its name can't be opened.
    dir.Write("config.ini", ConfigText("gpi2=beta\ngpi3=missing\n"));
    AppConfig config;
    GpiLineSet lines;
    char error[ERROR_TEXT_BYTES] = "";
    ASSERT_TRUE(LoadConfig(dir.ExecutablePath(), config, lines, error)) << error;
    ASSERT_TRUE(lines[1]);
    EXPECT_FALSE(lines[2]);
    EXPECT_EQ(State().managers, 0); // the parsing manager is gone
    GpiPoller poller;
    poller.Start(0, lines, config.onclose);
    // Changed only after Start has run, so that the poll at 1000 finds a new value on beta.
    State().values[1][1] = 1;
    int laps = 0;
    // Only laps of index 1, the team of gpi2, are added; a lap credited to another team would
    // leave the sum at 0.
    poller.Poll(1000, lines, config.onclose, [&](int team) { laps += team == 1; });
    EXPECT_EQ(laps, 1);
    for (auto& line : lines)
        line.reset();
}

} // namespace

// The program's manager on this platform, for LoadConfig: the component alone.
std::unique_ptr<IGpiManager> CreatePlatformGpiManager() {
    // Goes without the Watched() functions, so what LoadConfig causes here does not enter g_calls.
    // It stands outside the unnamed namespace so that code in other source files can link to it.
    return CreateComGpiManager();
}

int main(int argc, char** argv) {
    // COM must be running on this thread before a test creates the component, and it is shut down
    // only after the last test has released its objects.
    CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    ::testing::InitGoogleTest(&argc, argv);
    const int result = RUN_ALL_TESTS();
    CoUninitialize();
    return result;
}
