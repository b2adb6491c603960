#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <vector>

#include "app/app.h"
#include "app/devtools/tcp_server.h"
#include "app/devtools/tool_link_messages.h"
#include "foundation/log.h"

namespace {

using LinkBytes = std::vector<char>;
using Messages = std::vector<std::shared_ptr<ToolMessage>>;

// Little-endian words and bytes, written out by hand as the wire form.
LinkBytes Le32(int32_t v)
{
    const uint32_t u = uint32_t(v);
    return {char(u & 0xFF), char(u >> 8 & 0xFF), char(u >> 16 & 0xFF), char(u >> 24 & 0xFF)};
}
LinkBytes Cat(std::initializer_list<LinkBytes> parts)
{
    LinkBytes out;
    for (const LinkBytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}
LinkBytes Text(const std::string& s)
{
    return LinkBytes(s.begin(), s.end());
}
LinkBytes CommandFrame(int32_t command, int32_t argument = 0)
{
    return Cat({Le32(12), Le32(2), Le32(command), Le32(argument)});
}
LinkBytes ConsoleFrame(const std::string& text)
{
    // Texts here are shorter than 128 bytes: a one-byte length.
    return Cat({Le32(int32_t(4 + 1 + text.size())), Le32(1), LinkBytes{char(text.size())}, Text(text)});
}

// A received message read as the record of its type, as the application reads it.
std::string ConsoleText(const std::shared_ptr<ToolMessage>& m)
{
    if (!m || m->mType != 1) return "<not console output>";
    ConsoleOutputMessage console;
    m->Unpack(console);
    return console.mText;
}
int Command(const std::shared_ptr<ToolMessage>& m)
{
    if (!m || m->mType != 2) return -999;
    SimpleCommandMessage command;
    m->Unpack(command);
    return command.mCommand;
}
std::shared_ptr<ToolMessage> Received(int32_t type, const LinkBytes& payload)
{
    return std::make_shared<ToolMessage>(type, 1, payload);
}

// Keeps the lines of every channel; safe to write from the server thread.
class SharedLog {
public:
    SharedLog() : mState(std::make_shared<State>())
    {
        db::LogSystem::s_instance = new db::LogSystem();
        db::LogSystem::s_instance->CreateLog(db::GAME_ID, new Recorder(mState), false);
    }
    ~SharedLog()
    {
        delete db::LogSystem::s_instance;
        db::LogSystem::s_instance = nullptr;
    }
    bool Contains(const std::string& text) const
    {
        std::lock_guard<std::mutex> lock(mState->mutex);
        for (const std::string& line : mState->lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }

private:
    struct State {
        std::mutex mutex;
        std::vector<std::string> lines;
    };
    class Recorder : public db::Logger {
    public:
        explicit Recorder(std::shared_ptr<State> state) : mState(std::move(state)) {}
        void HandleInput(const char* line) override
        {
            std::lock_guard<std::mutex> lock(mState->mutex);
            mState->lines.push_back(line);
        }

    private:
        std::shared_ptr<State> mState;
    };
    std::shared_ptr<State> mState;
};

// ---------------------------------------------------------------------------
// Message records and their byte forms

TEST(ToolLinkMessages, FramesPackToTheWireForm)
{
    SimpleCommandMessage command;
    command.mCommand = 1;
    EXPECT_EQ(ToolLink::MakeFrame(2, command), CommandFrame(1, 0));
    command.mArgument = -7;
    EXPECT_EQ(ToolLink::MakeFrame(2, command), CommandFrame(1, -7));

    ConsoleOutputMessage console;
    console.mText = "hello";
    EXPECT_EQ(ToolLink::MakeFrame(1, console), ConsoleFrame("hello"));
    // A text of 200 bytes has a two-byte length: 200 = 0xC8 -> C8 01.
    console.mText.assign(200, 'x');
    EXPECT_EQ(ToolLink::MakeFrame(1, console), Cat({Le32(206), Le32(1), LinkBytes{char(0xC8), 0x01}, Text(console.mText)}));

    // The sandbox's messages are only received: they pack to the type alone.
    ChangeSandboxColourMessage colour;
    colour.mColour = 0xFF102030u;
    EXPECT_EQ(ToolLink::MakeFrame(5, colour), Cat({Le32(4), Le32(5)}));
}

// A message's own stored form: the type and the payload, without the length
// or the client id; Pack and Unpack move a record in and out of the payload.
TEST(ToolLinkMessages, MessageFormAndRecordsRoundTrip)
{
    SimpleCommandMessage command;
    command.mCommand = 3;
    command.mArgument = 0x01020304;
    ToolMessage message(2, 9, {});
    message.Pack(command);
    EXPECT_EQ(message.mPayload, Cat({Le32(3), Le32(0x01020304)}));

    BinaryWriter out;
    message.Serialize(out);
    const LinkBytes form = out.GetBuffer();
    EXPECT_EQ(form, Cat({Le32(2), Le32(3), Le32(0x01020304)}));

    ToolMessage back;
    BinaryReaderChecked in(form);
    back.Deserialize(in);
    EXPECT_FALSE(in.mFailed);
    EXPECT_EQ(back.mType, 2);
    EXPECT_EQ(back.mClientId, 0);  // not part of the form
    EXPECT_EQ(back.mPayload, message.mPayload);
    SimpleCommandMessage read;
    back.Unpack(read);
    EXPECT_EQ(read.mCommand, 3);
    EXPECT_EQ(read.mArgument, 0x01020304);

    // Four bytes or fewer: a type and no payload.
    const LinkBytes typeOnly = Le32(7);
    BinaryReaderChecked bare(typeOnly);
    back.Deserialize(bare);
    EXPECT_EQ(back.mType, 7);
    EXPECT_TRUE(back.mPayload.empty());

    ConsoleOutputMessage console;
    console.mText = "over the link";
    message.Pack(console);
    ConsoleOutputMessage consoleBack;
    message.Unpack(consoleBack);
    EXPECT_EQ(consoleBack.mText, "over the link");
}

TEST(ToolLinkMessages, EachTypeUnpacksIntoItsRecord)
{
    {
        SimpleCommandMessage command;
        Received(2, Cat({Le32(1), Le32(0)}))->Unpack(command);
        EXPECT_EQ(command.mCommand, 1);
        EXPECT_EQ(command.mArgument, 0);
    }
    {
        ChangeSandboxColourMessage colour;
        Received(5, LinkBytes{char(0x10), char(0x20), char(0xF0)})->Unpack(colour);
        EXPECT_EQ(colour.mColour, 0xFF1020F0u);
    }
    {
        const LinkBytes image = {'D', 'R', 'F', 'X', 0, 1};
        FXSpawnMessage spawn;
        Received(3, image)->Unpack(spawn);
        EXPECT_EQ(spawn.mData, image);
    }
    {
        FXReloadMessage reload;
        Received(4, Cat({LinkBytes{char(15)}, Text("effects/fire.fx")}))->Unpack(reload);
        EXPECT_EQ(reload.mName, "effects/fire.fx");
    }
}

TEST(ToolLinkMessages, ShortPayloadsGiveZerosAndEmptyTexts)
{
    // A text length of 9 with only 3 bytes after it.
    EXPECT_EQ(ConsoleText(Received(1, Cat({LinkBytes{9}, Text("abc")}))), "");
    // A 7-bit length that never ends.
    EXPECT_EQ(ConsoleText(Received(1, LinkBytes(6, char(0xFF)))), "");

    EXPECT_EQ(Command(Received(2, LinkBytes{1, 0})), 0);
    SimpleCommandMessage command;
    Received(2, Le32(3))->Unpack(command);  // no argument
    EXPECT_EQ(command.mCommand, 3);
    EXPECT_EQ(command.mArgument, 0);

    ChangeSandboxColourMessage colour;
    Received(5, LinkBytes{char(0x80)})->Unpack(colour);
    EXPECT_EQ(colour.mColour, 0xFF800000u);
}

TEST(ToolLinkMessages, PathsThatToolsName)
{
    struct Case {
        std::string path;
        bool safe;
    };
    const Case cases[] = {
        {"fire.fx", true},
        {"effects/fire.fx", true},
        {"effects/..fire/a.fx", true},
        {"effects/fire..fx", true},
        {"", false},
        {"/etc/passwd", false},
        {"..", false},
        {"../fire.fx", false},
        {"effects/../../fire.fx", false},
        {"effects/..", false},
        {"effects\\fire.fx", false},
        {std::string("fire.fx\0/../x", 13), false},
    };
    SharedLog log;
    cApp app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ToolLink::IsSafeToolPath(c.path), c.safe);
        // The application refuses a reload message naming the path unless it is safe.
        app.HandleGameToolMessage(Received(4, Cat({LinkBytes{char(c.path.size())}, Text(c.path)})));
    }
    EXPECT_TRUE(log.Contains("refused effect reload of unsafe path '../fire.fx'"));
    EXPECT_TRUE(log.Contains("refused effect reload of unsafe path '/etc/passwd'"));
    EXPECT_FALSE(log.Contains("unsafe path 'effects/fire.fx'"));
}

// ---------------------------------------------------------------------------
// One client's framing, over a socket pair, one recv per ReadSocket

class ClientFraming : public ::testing::Test {
protected:
    ClientFraming() { Open(TCPClient::sLimits()); }
    ~ClientFraming() override
    {
        mClient.reset();
        if (mPeer != -1) ::close(mPeer);
    }
    void Open(const TCPClient::sLimits& limits)
    {
        mClient.reset();
        if (mPeer != -1) ::close(mPeer);
        int fds[2];
        ASSERT_EQ(::socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
        ::fcntl(fds[0], F_SETFL, O_NONBLOCK);
        mClient = std::make_unique<TCPClient>(fds[0], limits);
        mPeer = fds[1];
    }
    void Write(const LinkBytes& bytes)
    {
        ASSERT_EQ(::send(mPeer, bytes.data(), bytes.size(), MSG_NOSIGNAL), ssize_t(bytes.size()));
    }
    // Sends the bytes and lets the client read until it has taken them all.
    void Deliver(const LinkBytes& bytes)
    {
        Write(bytes);
        for (size_t i = 0; i <= bytes.size() / TCPClient::kReadSize; ++i) mClient->ReadSocket();
    }
    Messages Take()
    {
        Messages out;
        out.swap(mClient->GetMessages());
        return out;
    }

    std::unique_ptr<TCPClient> mClient;
    int mPeer = -1;
};

TEST_F(ClientFraming, ByteByByteGivesTheSameMessageAsAtOnce)
{
    const LinkBytes frame = CommandFrame(1, 0);
    Deliver(frame);
    Messages whole = Take();
    ASSERT_EQ(whole.size(), 1u);
    EXPECT_EQ(Command(whole[0]), 1);
    // Each message names the connection it came from.
    EXPECT_EQ(whole[0]->mClientId, mClient->GetClientId());
    EXPECT_EQ(whole[0]->mPayload, Cat({Le32(1), Le32(0)}));

    const LinkBytes console = ConsoleFrame("split");
    for (size_t i = 0; i < console.size(); ++i) {
        Deliver({console[i]});
        if (i + 1 < console.size()) {
            EXPECT_TRUE(mClient->GetMessages().empty()) << "after byte " << i;
        }
    }
    Messages split = Take();
    ASSERT_EQ(split.size(), 1u);
    EXPECT_EQ(ConsoleText(split[0]), "split");
}

TEST_F(ClientFraming, JoinedFramesAndEmptyOnes)
{
    // Two frames in one recv, then type-only and empty frames among others.
    Deliver(Cat({CommandFrame(1), ConsoleFrame("two")}));
    Messages m = Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(Command(m[0]), 1);
    EXPECT_EQ(ConsoleText(m[1]), "two");

    Deliver(Cat({Le32(4), Le32(1), Le32(0), CommandFrame(3)}));
    m = Take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Command(m[0]), 3);

    // 1 to 3 bytes: a message of type 0 that the application ignores.
    Deliver(Cat({Le32(2), LinkBytes{9, 9}, CommandFrame(1)}));
    m = Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(m[0]->mType, 0);
    EXPECT_EQ(Command(m[1]), 1);
}

TEST_F(ClientFraming, NegativeLengthCostsFourBytesAndWaitsForMoreData)
{
    Deliver(Cat({Le32(-1), CommandFrame(1)}));
    EXPECT_TRUE(Take().empty());
    EXPECT_FALSE(mClient->IsClosed());
    Deliver(CommandFrame(3));
    Messages m = Take();
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(Command(m[0]), 1);
    EXPECT_EQ(Command(m[1]), 3);
}

TEST_F(ClientFraming, LengthsOverTheLimitCloseTheConnectionAtOnce)
{
    SharedLog log;
    TCPClient::sLimits limits;
    limits.mMaxFrameLength = 64;
    for (int32_t length : {65, 0x7FFFFFFF}) {
        SCOPED_TRACE(length);
        Open(limits);
        // Only the length field is sent: the client must not wait for the body.
        Deliver(Cat({CommandFrame(1), Le32(length)}));
        EXPECT_TRUE(mClient->IsClosed());
        Messages m = Take();
        ASSERT_EQ(m.size(), 1u) << "frames before the bad length still count";
    }
    EXPECT_TRUE(log.Contains("frame of 2147483647 bytes is over the limit of 64"));

    // A frame of exactly the limit is fine.
    Open(limits);
    Deliver(Cat({Le32(64), Le32(3), LinkBytes(60, 'z')}));
    Messages m = Take();
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(m[0]->mType, 3);
    FXSpawnMessage spawn;
    m[0]->Unpack(spawn);
    EXPECT_EQ(spawn.mData, LinkBytes(60, 'z'));
}

TEST_F(ClientFraming, GarbageNeverOutgrowsTheInputBound)
{
    // Negative lengths are dropped four bytes per recv: a stream of them piles up
    // until the bound closes the connection.
    TCPClient::sLimits limits;
    limits.mMaxFrameLength = 256;
    limits.mMaxInputBuffer = 4096;
    Open(limits);
    const LinkBytes minusOnes(TCPClient::kReadSize, char(0xFF));
    int reads = 0;
    while (!mClient->IsClosed() && reads < 100) {
        Deliver(minusOnes);
        ++reads;
    }
    EXPECT_TRUE(mClient->IsClosed());
    EXPECT_LE(reads, 6);

    // Random bytes with a fixed seed: whatever they hold, the client reads them
    // without fault and either keeps going or closes.
    std::mt19937 random(1234);
    for (int round = 0; round < 50; ++round) {
        Open(limits);
        for (int chunk = 0; chunk < 8 && !mClient->IsClosed(); ++chunk) {
            LinkBytes bytes(1 + random() % TCPClient::kReadSize);
            for (char& b : bytes) b = char(random());
            Deliver(bytes);
            Take();
        }
    }
}

TEST_F(ClientFraming, PeerClosingMidFrame)
{
    SharedLog log;
    const LinkBytes frame = ConsoleFrame("never finished");
    Deliver(LinkBytes(frame.begin(), frame.begin() + 9));
    ::close(mPeer);
    mPeer = -1;
    mClient->ReadSocket();
    EXPECT_TRUE(mClient->IsClosed());
    EXPECT_TRUE(Take().empty());
    EXPECT_TRUE(log.Contains("TCPClient::ReadSocket -- err=0"));
}

TEST_F(ClientFraming, OutputDrainsAsTheSocketTakesIt)
{
    mClient->SendData("x", 0);
    EXPECT_FALSE(mClient->HasOutput());

    // More than a socket pair buffers: several writes are needed.
    LinkBytes big(4 << 20);
    for (size_t i = 0; i < big.size(); ++i) big[i] = char(i * 7 + i / 251);
    mClient->SendData(big.data(), unsigned(big.size()));
    LinkBytes received;
    int writes = 0;
    char buffer[65536];
    while ((mClient->HasOutput() || received.size() < big.size()) && writes < 10000) {
        mClient->WriteSocket();
        ++writes;
        ssize_t n;
        while ((n = ::recv(mPeer, buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            received.insert(received.end(), buffer, buffer + n);
    }
    EXPECT_GT(writes, 1);
    EXPECT_FALSE(mClient->IsClosed());
    EXPECT_EQ(received, big);

    // Sending to a peer that went away closes the connection; no SIGPIPE.
    ::close(mPeer);
    mPeer = -1;
    mClient->SendData("bye", 3);
    mClient->WriteSocket();
    EXPECT_TRUE(mClient->IsClosed());
    const size_t left = mClient->GetOutputSize();
    mClient->SendData("bye", 3);
    EXPECT_EQ(mClient->GetOutputSize(), left) << "nothing is queued for a closed connection";
}

// ---------------------------------------------------------------------------
// The server over loopback TCP

template <class Predicate>
bool WaitUntil(Predicate done, int milliseconds = 5000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    while (std::chrono::steady_clock::now() < end) {
        if (done()) return true;
        cThread::Sleep(1);
    }
    return done();
}

int Connect(const char* address, uint16_t port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd == -1) return -1;
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    ::inet_pton(AF_INET, address, &to.sin_addr);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0) {
        ::close(fd);
        return -1;
    }
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A tool on the other end of the link.
class ToolClient {
public:
    explicit ToolClient(uint16_t port) : mFd(Connect("127.0.0.1", port)) {}
    ~ToolClient() { Close(); }
    bool IsOpen() const { return mFd != -1; }
    void Close()
    {
        if (mFd != -1) ::close(mFd);
        mFd = -1;
    }
    bool Send(const LinkBytes& bytes) const
    {
        return ::send(mFd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }
    bool SendUrgent(char byte) const { return ::send(mFd, &byte, 1, MSG_OOB | MSG_NOSIGNAL) == 1; }
    // Reads until `count` bytes came, the server closed, or time ran out.
    LinkBytes Receive(size_t count, int milliseconds = 5000) const
    {
        LinkBytes out;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        char buffer[4096];
        while (out.size() < count && std::chrono::steady_clock::now() < end) {
            pollfd p{mFd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::recv(mFd, buffer, std::min(sizeof buffer, count - out.size()), 0);
            if (n <= 0) break;
            out.insert(out.end(), buffer, buffer + n);
        }
        return out;
    }
    // True once the server has closed this connection.
    bool WaitForClose(int milliseconds = 5000) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        char buffer[4096];
        while (std::chrono::steady_clock::now() < end) {
            pollfd p{mFd, POLLIN, 0};
            if (::poll(&p, 1, 10) <= 0) continue;
            const ssize_t n = ::recv(mFd, buffer, sizeof buffer, 0);
            if (n == 0 || (n < 0 && errno == ECONNRESET)) return true;
        }
        return false;
    }

private:
    int mFd;
};

class ToolLinkServer : public ::testing::Test {
protected:
    void Start(TCPServer::sSettings settings = TCPServer::sSettings())
    {
        settings.mPort = 0;  // the system picks a free port, so parallel runs cannot collide
        mServer = std::make_unique<TCPServer>(settings);
        mServer->Start();
        ASSERT_NE(mServer->GetPort(), 0);
    }
    // Collects messages until `count` arrived or time ran out.
    Messages Collect(size_t count)
    {
        WaitUntil([&] {
            mServer->GetMessages(mReceived);
            return mReceived.size() >= count;
        });
        Messages out;
        out.swap(mReceived);
        return out;
    }
    bool WaitForClients(int count)
    {
        return WaitUntil([&] { return mServer->GetClientCount() == count; });
    }

    SharedLog mLog;  // outlives the server
    std::unique_ptr<TCPServer> mServer;
    Messages mReceived;
};

TEST_F(ToolLinkServer, NothingListensUntilStarted)
{
    TCPServer idle;
    EXPECT_EQ(idle.GetPort(), 0);
    EXPECT_EQ(idle.GetClientCount(), 0);
    Messages none;
    idle.GetMessages(none);
    EXPECT_TRUE(none.empty());
}

TEST_F(ToolLinkServer, ListensOnLoopbackOnly)
{
    Start();
    ToolClient tool(mServer->GetPort());
    EXPECT_TRUE(tool.IsOpen());
    // Bound to 127.0.0.1 itself: another loopback address, which a wildcard
    // bind would answer, is refused.
    const int other = Connect("127.0.0.2", mServer->GetPort());
    EXPECT_EQ(other, -1);
    if (other != -1) ::close(other);
    ASSERT_TRUE(WaitForClients(1));
    EXPECT_TRUE(mLog.Contains("Accepted connection from 127.0.0.1:"));
    EXPECT_TRUE(mLog.Contains("THREAD - started 'TCPSrv'"));
}

TEST_F(ToolLinkServer, SplitAndJoinedFramesArriveAsToolMessages)
{
    Start();
    ToolClient split(mServer->GetPort());
    ToolClient joined(mServer->GetPort());
    ASSERT_TRUE(split.IsOpen() && joined.IsOpen());

    const LinkBytes frame = Cat({CommandFrame(1, 0), ConsoleFrame("from a tool")});
    for (char byte : frame) ASSERT_TRUE(split.Send({byte}));
    Messages m = Collect(2);
    ASSERT_EQ(m.size(), 2u);
    EXPECT_EQ(Command(m[0]), 1);
    EXPECT_EQ(ConsoleText(m[1]), "from a tool");

    ASSERT_TRUE(joined.Send(Cat({ConsoleFrame("one"), Le32(4), Le32(2), CommandFrame(3), ConsoleFrame("three")})));
    m = Collect(3);
    ASSERT_EQ(m.size(), 3u);
    EXPECT_EQ(ConsoleText(m[0]), "one");
    EXPECT_EQ(Command(m[1]), 3);
    EXPECT_EQ(ConsoleText(m[2]), "three");

    // Collected messages are gone from the queue.
    Messages again;
    mServer->GetMessages(again);
    EXPECT_TRUE(again.empty());
}

TEST_F(ToolLinkServer, ClientsThatLeaveAreRemoved)
{
    Start();
    ToolClient stays(mServer->GetPort());
    ToolClient leaves(mServer->GetPort());
    ToolClient midFrame(mServer->GetPort());
    ASSERT_TRUE(WaitForClients(3));

    leaves.Close();
    ASSERT_TRUE(WaitForClients(2));

    const LinkBytes frame = ConsoleFrame("cut short");
    ASSERT_TRUE(midFrame.Send(LinkBytes(frame.begin(), frame.end() - 3)));
    midFrame.Close();
    ASSERT_TRUE(WaitForClients(1));

    ASSERT_TRUE(stays.Send(CommandFrame(1)));
    Messages m = Collect(1);
    ASSERT_EQ(m.size(), 1u) << "the half frame gave nothing";
    EXPECT_EQ(Command(m[0]), 1);
}

TEST_F(ToolLinkServer, ClientCountIsCapped)
{
    TCPServer::sSettings settings;
    settings.mMaxClients = 2;
    Start(settings);
    ToolClient first(mServer->GetPort());
    ToolClient second(mServer->GetPort());
    ASSERT_TRUE(WaitForClients(2));
    ToolClient third(mServer->GetPort());
    EXPECT_TRUE(third.WaitForClose());
    EXPECT_TRUE(mLog.Contains("connection refused"));
    EXPECT_EQ(mServer->GetClientCount(), 2);

    ASSERT_TRUE(second.Send(CommandFrame(3)));
    Messages m = Collect(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Command(m[0]), 3);

    // A place freed is a place for the next tool.
    first.Close();
    ASSERT_TRUE(WaitForClients(1));
    ToolClient fourth(mServer->GetPort());
    ASSERT_TRUE(WaitForClients(2));
}

TEST_F(ToolLinkServer, OversizedLengthsAndGarbageCloseOnlyTheirSender)
{
    TCPServer::sSettings settings;
    settings.mLimits.mMaxFrameLength = 1 << 16;
    Start(settings);
    ToolClient good(mServer->GetPort());
    ToolClient huge(mServer->GetPort());
    ToolClient garbage(mServer->GetPort());
    ToolClient urgent(mServer->GetPort());
    ASSERT_TRUE(WaitForClients(4));

    ASSERT_TRUE(huge.Send(Le32(0x7FFFFFFF)));
    EXPECT_TRUE(huge.WaitForClose());
    EXPECT_TRUE(mLog.Contains("frame of 2147483647 bytes is over the limit of 65536"));

    // Random bytes, their first length made positive and over the limit.
    std::mt19937 random(99);
    LinkBytes noise(8192);
    for (char& b : noise) b = char(random());
    noise[3] = 0x40;  // make sure of it: a positive length of at least 1 GiB
    ASSERT_TRUE(garbage.Send(noise));
    EXPECT_TRUE(garbage.WaitForClose());

    // Urgent data is an exceptional condition on the socket.
    ASSERT_TRUE(urgent.SendUrgent('!'));
    EXPECT_TRUE(urgent.WaitForClose());
    EXPECT_TRUE(mLog.Contains("exception on client socket"));

    ASSERT_TRUE(good.Send(CommandFrame(1)));
    Messages m = Collect(1);
    ASSERT_EQ(m.size(), 1u);
    EXPECT_EQ(Command(m[0]), 1);
    EXPECT_TRUE(WaitForClients(1));
}

TEST_F(ToolLinkServer, SendDataReachesEveryClient)
{
    Start();
    ToolClient a(mServer->GetPort());
    ToolClient b(mServer->GetPort());
    ASSERT_TRUE(WaitForClients(2));
    mServer->SendData("ignored", 0);
    const LinkBytes reply = CommandFrame(7, 8);
    mServer->SendData(reply.data(), unsigned(reply.size()));
    EXPECT_EQ(a.Receive(reply.size()), reply);
    EXPECT_EQ(b.Receive(reply.size()), reply);
}

TEST_F(ToolLinkServer, ReceivedMessagesDriveTheApplication)
{
    Start();
    ToolClient tool(mServer->GetPort());
    ASSERT_TRUE(tool.IsOpen());
    const LinkBytes colour = Cat({Le32(7), Le32(5), LinkBytes{0x10, 0x20, 0x30}});
    const LinkBytes unknown = Cat({Le32(6), Le32(42), LinkBytes{1, 2}});
    ASSERT_TRUE(tool.Send(Cat({CommandFrame(1), ConsoleFrame("tool says hi"), unknown, CommandFrame(3), colour})));
    Messages received = Collect(5);
    ASSERT_EQ(received.size(), 5u);

    // The main thread hands them to the application one by one.
    cApp app;
    std::vector<sMessage> posted;
    app.GetMessageQueue().AddListener([&](const sMessage& m) { posted.push_back(m); });
    for (const auto& message : received) app.HandleGameToolMessage(message);
    app.ProcessMessages();
    ASSERT_EQ(posted.size(), 3u);
    EXPECT_EQ(posted[0].mType, MSG_ToolToggleLevelDebug);
    EXPECT_EQ(posted[1].mType, MSG_ToolToggleSandboxView);
    EXPECT_EQ(posted[2].mType, MSG_ToolSandboxColour);
    EXPECT_EQ(uint32_t(posted[2].mArg1), 0xFF102030u);
    EXPECT_TRUE(mLog.Contains("Tool output: tool says hi"));
}

TEST_F(ToolLinkServer, PortInUseLeavesTheServerIdle)
{
    Start();
    TCPServer::sSettings settings;
    settings.mPort = mServer->GetPort();
    TCPServer second(settings);
    second.Start();
    EXPECT_EQ(second.GetPort(), 0);
    EXPECT_TRUE(mLog.Contains("failed to bind server socket"));
    EXPECT_TRUE(WaitUntil([&] { return !second.IsRunning(); }));
}

}  // namespace
