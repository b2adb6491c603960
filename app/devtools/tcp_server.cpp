#include "app/devtools/tcp_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "app/devtools/tool_link_messages.h"
#include "foundation/log.h"
#include "foundation/timer.h"

namespace {

std::atomic<int32_t> sNextClientId{1};

int32_t ReadLittleEndian32(const char* p)
{
    const auto* b = reinterpret_cast<const unsigned char*>(p);
    return int32_t(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

bool WouldBlock(int error)
{
    return error == EAGAIN || error == EWOULDBLOCK || error == EINTR;
}

}  // namespace

// ---------------------------------------------------------------------------
// TCPClient

TCPClient::TCPClient(int socket) : TCPClient(socket, sLimits()) {}

TCPClient::TCPClient(int socket, const sLimits& limits)
    : mClientId(sNextClientId.fetch_add(1)), mSocket(socket), mLimits(limits)
{
}

TCPClient::~TCPClient()
{
    CloseSocket();
}

void TCPClient::CloseSocket()
{
    if (mSocket == -1) return;
    ::close(mSocket);
    mSocket = -1;
}

void TCPClient::SendData(const char* data, unsigned int length)
{
    if (mSocket == -1 || length == 0 || !data) return;
    mOutput.insert(mOutput.end(), data, data + length);
}

void TCPClient::ReadSocket()
{
    if (mSocket == -1) return;
    char buffer[kReadSize];
    const ssize_t got = ::recv(mSocket, buffer, sizeof buffer, 0);
    if (got < 0 && WouldBlock(errno)) return;
    if (got <= 0) {
        db::Log(db::GAME_ID, "TCPClient::ReadSocket -- err=%d", got == 0 ? 0 : errno);
        CloseSocket();
        return;
    }
    if (mInput.size() + size_t(got) > mLimits.mMaxInputBuffer) {
        db::Log(db::GAME_ID, "TCPClient::ReadSocket -- client %d sent more than %zu unframed bytes, closing", mClientId,
                mLimits.mMaxInputBuffer);
        CloseSocket();
        return;
    }
    mInput.insert(mInput.end(), buffer, buffer + got);
    CutFrames();
}

void TCPClient::CutFrames()
{
    size_t pos = 0;
    while (pos < mInput.size() && mSocket != -1) {
        if (mExpectedLength < 0) {
            if (mInput.size() - pos < 4) break;
            const int32_t length = ReadLittleEndian32(&mInput[pos]);
            pos += 4;
            // A negative length costs its four bytes; what follows waits for the next data.
            if (length < 0) break;
            if (length > mLimits.mMaxFrameLength) {
                db::Log(db::GAME_ID,
                        "TCPClient::ReadSocket -- client %d frame of %d bytes is over the limit of %d, closing",
                        mClientId, length, mLimits.mMaxFrameLength);
                CloseSocket();
                break;
            }
            mExpectedLength = length;
        }
        if (mInput.size() - pos < size_t(mExpectedLength)) break;  // the rest comes with a later recv
        int32_t type = 0;
        int32_t payload = mExpectedLength;
        if (payload >= 4) {
            type = ReadLittleEndian32(&mInput[pos]);
            pos += 4;
            payload -= 4;
        }
        if (payload > 0) {
            const char* bytes = &mInput[pos];
            mMessages.push_back(
                std::make_shared<ToolMessage>(type, mClientId, std::vector<char>(bytes, bytes + payload)));
            pos += size_t(payload);
        }
        mExpectedLength = -1;
    }
    if (mSocket == -1) {
        mInput.clear();
        mInput.shrink_to_fit();
        return;
    }
    mInput.erase(mInput.begin(), mInput.begin() + ptrdiff_t(pos));
}

void TCPClient::WriteSocket()
{
    if (mSocket == -1 || mOutput.empty()) return;
    // MSG_NOSIGNAL: a tool that went away must not kill the program with SIGPIPE.
    const ssize_t sent = ::send(mSocket, mOutput.data(), mOutput.size(), MSG_NOSIGNAL);
    if (sent < 0 && WouldBlock(errno)) return;
    if (sent <= 0) {
        CloseSocket();
        return;
    }
    mOutput.erase(mOutput.begin(), mOutput.begin() + sent);
}

// ---------------------------------------------------------------------------
// TCPServer

struct TCPServer::Data {
    explicit Data(const sSettings& settings) : mSettings(settings) {}
    ~Data()
    {
        for (TCPClient* client : mClients) delete client;
        if (mListenSocket != -1) ::close(mListenSocket);
    }

    bool StartServer(uint16_t port);
    void AcceptClient();
    bool UpdateClients();

    sSettings mSettings;
    mutable cCriticalSection mLock;
    int mListenSocket = -1;
    uint16_t mBoundPort = 0;
    std::vector<TCPClient*> mClients;
    std::vector<std::shared_ptr<ToolMessage>> mMessages;
};

bool TCPServer::Data::StartServer(uint16_t port)
{
    mListenSocket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (mListenSocket == -1) {
        db::Log(db::GAME_ID, "TCPServer::StartServer -- failed creating server socket (err=%d).", errno);
        return false;
    }
    // Developer tools run on this machine: never listen beyond loopback.
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(port);
    bool listening = false;
    if (::bind(mListenSocket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
        db::Log(db::GAME_ID, "TCPServer::StartServer -- failed to bind server socket (err=%d).", errno);
    else if (::listen(mListenSocket, 128) != 0)
        db::Log(db::GAME_ID, "TCPServer::StartServer -- failed to listen on server socket (err=%d).", errno);
    else
        listening = true;
    if (!listening) {
        // Nothing could ever be accepted on it; the loop ends at once instead of polling it.
        ::close(mListenSocket);
        mListenSocket = -1;
        return false;
    }
    socklen_t length = sizeof address;
    if (::getsockname(mListenSocket, reinterpret_cast<sockaddr*>(&address), &length) == 0)
        mBoundPort = ntohs(address.sin_port);
    return true;
}

void TCPServer::Data::AcceptClient()
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    const int socket =
        ::accept4(mListenSocket, reinterpret_cast<sockaddr*>(&address), &length, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (socket == -1) {
        if (!WouldBlock(errno)) db::Log(db::GAME_ID, "TCPServer::AcceptClient -- accept failed (err=%d)", errno);
        return;
    }
    const auto* ip = reinterpret_cast<const unsigned char*>(&address.sin_addr.s_addr);
    db::Log(db::GAME_ID, "TCPServer::AcceptClient() - Accepted connection from %d.%d.%d.%d:%d", ip[0], ip[1], ip[2],
            ip[3], int(ntohs(address.sin_port)));
    if (int(mClients.size()) >= mSettings.mMaxClients) {
        db::Log(db::GAME_ID, "TCPServer::AcceptClient -- %d clients connected already, connection refused",
                int(mClients.size()));
        ::close(socket);
        return;
    }
    mClients.push_back(new TCPClient(socket, mSettings.mLimits));
}

bool TCPServer::Data::UpdateClients()
{
    // The pass never blocks (zero poll timeout, non-blocking sockets), so the
    // consumer's calls wait at most one pass for the lock.
    CriticalRegion lock(&mLock);
    std::vector<pollfd> polled;
    polled.reserve(mClients.size() + 1);
    polled.push_back({mListenSocket, POLLIN | POLLPRI, 0});
    for (TCPClient* client : mClients) {
        const short events = short(POLLIN | POLLPRI | (client->HasOutput() ? POLLOUT : 0));
        polled.push_back({client->GetSocket(), events, 0});
    }
    if (::poll(polled.data(), nfds_t(polled.size()), 0) <= 0) return true;

    const short server = polled[0].revents;
    if (server & POLLIN) {
        AcceptClient();
    } else if (server & (POLLPRI | POLLERR | POLLNVAL)) {
        db::Log(db::GAME_ID, "TCPServer::Data::UpdateClients -- exception on server socket");
        return false;
    }

    // A client accepted above sits after the polled ones and waits for the next pass.
    size_t index = 0;
    for (size_t p = 1; p < polled.size(); ++p) {
        TCPClient* client = mClients[index];
        const short ready = polled[p].revents;
        if (ready & (POLLPRI | POLLNVAL)) {
            db::Log(db::GAME_ID, "TCPServer::Data::UpdateClients -- exception on client socket");
            client->CloseSocket();
        } else if (ready & (POLLIN | POLLHUP | POLLERR)) {
            client->ReadSocket();
            auto& received = client->GetMessages();
            mMessages.insert(mMessages.end(), received.begin(), received.end());
            received.clear();
        } else if (ready & POLLOUT) {
            client->WriteSocket();
        }
        if (client->IsClosed()) {
            delete client;
            mClients.erase(mClients.begin() + ptrdiff_t(index));
        } else {
            ++index;
        }
    }
    return true;
}

TCPServer::TCPServer() : TCPServer(sSettings()) {}

TCPServer::TCPServer(const sSettings& settings)
    : cThread("TCPSrv", 3, Priority::High), mData(std::make_unique<Data>(settings))
{
}

TCPServer::~TCPServer()
{
    // Stops the loop if it runs and joins the thread even when Main ended by itself.
    Join();
}

void TCPServer::OnStart()
{
    mData->StartServer(mData->mSettings.mPort);
}

void TCPServer::Main()
{
    if (mData->mListenSocket == -1) return;
    cTimer timer;
    timer.StartPeriodicMode(1.0 / 60.0);
    while (IsRunning()) {
        if (!mData->UpdateClients()) return;
        timer.WaitForPeriod();
    }
}

void TCPServer::GetMessages(std::vector<std::shared_ptr<ToolMessage>>& out)
{
    CriticalRegion lock(&mData->mLock);
    out.insert(out.end(), mData->mMessages.begin(), mData->mMessages.end());
    mData->mMessages.clear();
}

void TCPServer::SendData(const char* data, unsigned int length)
{
    if (length == 0) return;
    CriticalRegion lock(&mData->mLock);
    for (TCPClient* client : mData->mClients) client->SendData(data, length);
}

int TCPServer::GetClientCount() const
{
    CriticalRegion lock(&mData->mLock);
    return int(mData->mClients.size());
}

uint16_t TCPServer::GetPort() const
{
    return mData->mBoundPort;
}
