// `make run` as a newcomer meets it: scripts/run-orvane starts the stand-in server and the
// program signed in as alice, and a second time as bob, whose window must open beside
// alice's rather than on top of it. The script runs this build's program, in a folder of
// the test's own, on the test's desktop.

#include "tests/foundation/TempDirectory.h"
#include "tests/support/PeerProcess.h"
#include "tests/ui/DesktopSession.h"
#include "tests/ui/ProgramWindows.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

using namespace orvane::testing;

namespace {

// The script's child processes: the program it started (and, the first time, the server).
std::vector<pid_t> childrenOf(pid_t parent)
{
    std::vector<pid_t> children;
    std::ifstream in("/proc/" + std::to_string(parent) + "/task/" + std::to_string(parent) + "/children");
    for (pid_t pid = 0; in >> pid;)
        children.push_back(pid);
    return children;
}

// The shown main window of a program started by `script`, titled for `user`; 0 when none
// shows in time.
XWindowId demoWindow(PeerProcess& script, const std::string& user)
{
    XWindowId found = 0;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!found && std::chrono::steady_clock::now() < limit && script.running()) {
        for (pid_t child : childrenOf(script.pid()))
            for (XWindowId w : windowsOfProcess(child))
                if (windowTitle(w) == user + " - Orvane" && windowShown(w) == WindowShown::Shown)
                    found = w;
        if (!found)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return found;
}

// Starts the script as a shell would: with SIGPIPE at its default, where this test process
// ignores it (and an ignored signal stays ignored across exec).
bool startAsFromAShell(PeerProcess& process, const std::vector<std::string>& argv, const std::string& log)
{
    struct sigaction dflt{}, old{};
    dflt.sa_handler = SIG_DFL;
    ::sigaction(SIGPIPE, &dflt, &old);
    const bool started = process.start(argv, log);
    ::sigaction(SIGPIPE, &old, nullptr);
    return started;
}

} // namespace

TEST(DemoRun, BobsWindowOpensBesideAlicesNotOnTopOfIt)
{
    DesktopSession desktop;
    ASSERT_TRUE(desktop.ok());
    TempDirectory run;
    ScopedEnv build("ORVANE_BUILD", ORVANE_BUILD_DIR);
    ScopedEnv folder("ORVANE_RUN_DIR", run.path().c_str());
    // A machine without sound would greet each program with the voice engine's box.
    ScopedEnv sound("ORVANE_AUDIO_DEVICE", "none");
    const std::string script = std::string(ORVANE_SOURCE_DIR) + "/scripts/run-orvane";

    PeerProcess alice, bob;
    ASSERT_TRUE(startAsFromAShell(alice, {script, "alice"}, run / "alice.log"));
    const XWindowId aliceWindow = demoWindow(alice, "alice");
    ASSERT_NE(aliceWindow, 0u) << readBytes(run / "alice.log") << readBytes(run / "server.log");
    ASSERT_TRUE(startAsFromAShell(bob, {script, "bob"}, run / "bob.log"));
    const XWindowId bobWindow = demoWindow(bob, "bob");
    ASSERT_NE(bobWindow, 0u) << readBytes(run / "bob.log");

    const WindowRect a = windowRect(aliceWindow), b = windowRect(bobWindow);
    EXPECT_TRUE(b.x + b.width <= a.x || a.x + a.width <= b.x)
        << "alice at " << a.x << "+" << a.width << ", bob at " << b.x << "+" << b.width;
    EXPECT_NEAR(a.x + a.width, DesktopSession::Width, 4) << "alice keeps the first place, at the right edge";
    EXPECT_GT(b.y + b.height, a.y);
    EXPECT_GT(a.y + a.height, b.y) << "side by side, at one height";

    // The programs, then the server the first run started.
    for (PeerProcess* side : {&bob, &alice})
        for (pid_t child : childrenOf(side->pid()))
            ::kill(child, SIGKILL);
    const pid_t server = static_cast<pid_t>(std::atol(readBytes(run / "server.pid").c_str()));
    if (server > 0)
        ::kill(server, SIGKILL);
    alice.stop();
    bob.stop();
}
