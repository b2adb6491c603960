#include <gtest/gtest.h>

#include <dirent.h>
#include <unistd.h>

#include <climits>
#include <memory>
#include <string>
#include <vector>

#include "net/network.h"

namespace {

// The targets of this process's open descriptors, read from /proc.
std::vector<std::string> OpenDescriptorTargets()
{
    std::vector<std::string> targets;
    DIR* dir = opendir("/proc/self/fd");
    if (!dir) return targets;
    while (dirent* entry = readdir(dir)) {
        if (entry->d_name[0] == '.') continue;
        const std::string path = std::string("/proc/self/fd/") + entry->d_name;
        char target[PATH_MAX];
        const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
        if (n > 0) targets.emplace_back(target, size_t(n));
    }
    closedir(dir);
    return targets;
}

int ThreadCount()
{
    int n = 0;
    DIR* dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (dirent* entry = readdir(dir)) n += entry->d_name[0] != '.';
    closedir(dir);
    return n;
}

int SocketCount()
{
    int n = 0;
    for (const std::string& t : OpenDescriptorTargets()) n += t.rfind("socket:", 0) == 0;
    return n;
}

// The facade of a game without network sessions: it answers the renderer's
// overlay and never opens a socket or starts a thread, however long it runs.
TEST(Network, LocalFacadeOpensNothingAndReportsNoSession)
{
    ASSERT_GT(ThreadCount(), 0) << "/proc/self/task is not readable";
    ASSERT_FALSE(OpenDescriptorTargets().empty()) << "/proc/self/fd is not readable";
    const int socketsBefore = SocketCount();
    const int threadsBefore = ThreadCount();

    auto network = std::make_unique<Net::Network>();
    for (int frame = 0; frame < 600; ++frame) network->Update(1.0 / 60.0);
    network->Update(-1.0);
    network->Update(1e300);

    EXPECT_FALSE(network->InSession());
    const Net::SessionInfo& session = network->GetSessionInfo();
    for (unsigned i = 0; i < Net::SessionInfo::kSlots + 2; ++i) {
        const Net::PlayerSlot& slot = session.GetSlot(i);
        EXPECT_EQ(slot.GetState(), 0) << i;
        EXPECT_STREQ(slot.GetSlotStateString(slot.GetState()), "closed") << i;
        EXPECT_TRUE(slot.GetName().empty()) << i;
        EXPECT_FALSE(slot.IsHost() || slot.IsReady() || slot.IsPrivate()) << i;
    }
    Net::P2PDebugInfo text = "left over from a caller";
    network->GetP2PInterface().DownloadDebugInfo(text);
    EXPECT_TRUE(text.empty());

    EXPECT_EQ(SocketCount(), socketsBefore);
    EXPECT_EQ(ThreadCount(), threadsBefore);
    network.reset();
    EXPECT_EQ(ThreadCount(), threadsBefore);
}

}  // namespace
