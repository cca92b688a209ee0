// One program per config file: the lock is the same for every spelling of
// one file, differs between files, and is free again when its holder lets go.
#include "InstanceLock.h"
#include "TestFiles.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

TEST(InstanceLock, OneHolderPerConfigFileHoweverItIsNamed) {
    TempDir locks, configs;
    const std::string config = configs.Write("config.ini", "x");
    const std::string other = configs.Write("other.ini", "x");
    std::string sameFile[] = {config, configs.Path() + "/./config.ini",
                              configs.Path() + "/sub/../config.ini"};
    std::filesystem::create_directory(configs.Path() + "/sub");
#ifdef _WIN32
    std::string upper = config;
    for (char& c : upper)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    sameFile[2] = upper; // Windows paths ignore case
#else
    std::filesystem::create_symlink(config, configs.Path() + "/link.ini");
    sameFile[2] = configs.Path() + "/link.ini";
#endif

    int64_t holder = -7;
    {
        InstanceLock first(locks.Path(), config);
        ASSERT_TRUE(first.Acquire(&holder));
        for (const std::string& name : sameFile) {
            SCOPED_TRACE(name);
            InstanceLock second(locks.Path(), name);
            int64_t seen = 0;
            EXPECT_FALSE(second.Acquire(&seen));
            EXPECT_GT(seen, 0); // the holder's process id, for the operator's box
            EXPECT_EQ(InstanceLock::Holder(locks.Path(), name), seen);
        }
        // Another config file runs beside it.
        InstanceLock beside(locks.Path(), other);
        EXPECT_TRUE(beside.Acquire(&holder));
        EXPECT_GT(InstanceLock::Holder(locks.Path(), other), 0);
    }
    // Let go: free for the next copy.
    EXPECT_EQ(InstanceLock::Holder(locks.Path(), config), 0);
    InstanceLock next(locks.Path(), config);
    EXPECT_TRUE(next.Acquire(&holder));
}

// Without a folder for the lock (none known, or one that can't be written)
// the program starts all the same, and no lock file lands anywhere else.
TEST(InstanceLock, NoFolderIsNoReasonNotToStart) {
    TempDir configs;
    const std::string config = configs.Write("config.ini", "x");
    for (const std::string& folder : {std::string(), configs.Path() + "/missing"}) {
        SCOPED_TRACE(folder);
        InstanceLock lock(folder, config);
        int64_t holder = 0;
        EXPECT_TRUE(lock.Acquire(&holder));
        EXPECT_EQ(InstanceLock::Holder(folder, config), 0);
    }
    EXPECT_EQ(InstanceLock::PathFor("", config), "");
}

} // namespace
