// The web view's port: a second listener on it is told that the port is in
// use, on every platform (the config check names the running program from it).
#include "BoardWebView.h"

#include <gtest/gtest.h>

#include <random>

TEST(WebListen, APortHeldByAnotherListenerIsInUse) {
    BoardWebView first;
    std::string why, port;
    // A port that nothing else holds now.
    for (int candidate = 23000 + static_cast<int>(std::random_device()() % 20000);
         port.empty() && candidate < 65000; candidate += 97)
        if (first.Listen("127.0.0.1:" + std::to_string(candidate), &why))
            port = std::to_string(candidate);
    ASSERT_FALSE(port.empty()) << why;
    BoardWebView second;
    EXPECT_FALSE(second.Listen("127.0.0.1:" + port, &why));
    EXPECT_EQ(why, "port " + port + " is in use");
    BoardWebView bad;
    EXPECT_FALSE(bad.Listen("127.0.0.1:70000", &why));
    EXPECT_NE(why.find("is not <port> or <address>:<port>"), std::string::npos) << why;
}
