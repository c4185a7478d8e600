#include <sys/syscall.h>

#include <csignal>
#include <filesystem>

#include "e2e/E2eTest.h"
#include "support/HttpServer.h"
#include "support/files.h"

namespace test_support {
namespace {

using testing::HasSubstr;

constexpr char kBasePolicy[] = "/vendor/etc/seccomp_policy/gnss@2.0-base.policy";
constexpr char kAgentPolicy[] = "/vendor/etc/seccomp_policy/gnss@2.0-marlow-inet-agent.policy";

class ConfinementTest : public E2eTest {
protected:
    void SetUp() override {
        if (std::string(TEST_POLICY).empty()) {
            GTEST_SKIP() << "this build makes system calls of its own";
        }
        mPolicy = readFile(TEST_POLICY);
        ASSERT_EQ(readFile(kBasePolicy), mPolicy);
    }

    /// The policy without its line for this call.
    std::string without(const std::string& call) const {
        const std::string line = "\n" + call + ": 1\n";
        std::string policy = mPolicy;
        return policy.replace(policy.find(line), line.size(), "\n");
    }

    std::string mPolicy;
};

TEST_F(ConfinementTest, EveryThreadOfTheRunningAgentIsConfined) {
    start();
    TestClient client("client");
    EXPECT_TRUE(client.exchange(client.get(kCs, "http://127.0.0.1:1/", 1)).has_value());  // all its threads are there
    const std::string process = "/proc/" + std::to_string(agent().pid());
    size_t threads = 0;
    for (const auto& entry : std::filesystem::directory_iterator(process + "/task")) {
        EXPECT_THAT(readFile(entry.path().string() + "/status"), HasSubstr("\nSeccomp:\t2\n"));
        ++threads;
    }
    EXPECT_GT(threads, 4U);
    EXPECT_THAT(agent().log(), HasSubstr(std::string("system calls by ") + kBasePolicy));
}

TEST_F(ConfinementTest, ForbiddenCallTrapsInWhateverThreadItHappens) {
    HttpServer server;
    const std::string line = "seccomp: system call " + std::to_string(SYS_memfd_create) + " is not allowed\n";
    writeFile(kBasePolicy, without("memfd_create"));
    start();
    TestClient client("client");
    client.send(client.get(kCs, server.url("/bytes/300000"), 1));  // the reply is too long for a datagram
    expectEnd(ProcessEnd::signal(SIGSYS));
    EXPECT_THAT(agent().log(), HasSubstr(line));

    // The agent's own policy adds to the base.
    writeFile(kAgentPolicy, "memfd_create: 1\n");
    start();
    EXPECT_TRUE(client.exchange(client.get(kCs, server.url("/bytes/300000"), 2)).has_value());
}

TEST_F(ConfinementTest, PolicyThatIsNotUnderstoodEndsTheStart) {
    writeFile(kAgentPolicy, "# the agent's own\nopenat: whatever\n");
    launch();
    expectEnd(ProcessEnd::signal(SIGABRT));
    EXPECT_THAT(agent().log(), HasSubstr(std::string(kAgentPolicy) + ":2: \"whatever\""));
    expectNoSockets();
}

TEST_F(ConfinementTest, AddressesAndNamesOfAllKindsLeadToNoForbiddenCall) {
    start();
    TestClient client("client");
    int32_t tx_id = 0;
    for (const char* url :
         {"http://localhost:1/", "http://[fe80::1%25lo]:1/", "http://[fe80::1%25none]:1/", "http://[::1]:1/",
          "http://b\xc3\xbc"
          "cher.localhost:1/",
          "http://me:secret@127.0.0.1:1/", "file:///etc/passwd", "http://[v1.x]/", "http://127.0.0.1:99999/",
          "ftp://127.0.0.1/", "http://a%00b/", "//", "http://"}) {
        const auto reply = client.exchange(client.get(kTdpDl, url, ++tx_id));
        EXPECT_TRUE(reply.has_value()) << url;
    }
    stop();
}

}  // namespace
}  // namespace test_support
