#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "app/tool_message.h"
#include "foundation/threads.h"

// One tool connection: cuts the received byte stream into frames and keeps
// the bytes waiting to be sent. Owned and driven by the server thread.
class TCPClient {
public:
    // Limits on what one peer can make us hold.
    struct sLimits {
        int32_t mMaxFrameLength = 8 * 1024 * 1024;  // L, the bytes after the length field
        // Received bytes not yet cut into frames; more means the peer is
        // sending garbage faster than it can be dropped. Keep it above
        // mMaxFrameLength + 4 + kReadSize, or the largest frames never complete.
        size_t mMaxInputBuffer = size_t(8 * 1024 * 1024) + 2048;
    };

    static constexpr size_t kReadSize = 1024;

    explicit TCPClient(int socket);
    TCPClient(int socket, const sLimits& limits);
    ~TCPClient();
    TCPClient(const TCPClient&) = delete;
    TCPClient& operator=(const TCPClient&) = delete;

    // One recv of at most kReadSize bytes, then every complete frame becomes a message.
    void ReadSocket();
    // Sends what it can of the output buffer.
    void WriteSocket();
    void SendData(const char* data, unsigned int length);
    void CloseSocket();
    bool IsClosed() const { return mSocket == -1; }
    std::vector<std::shared_ptr<ToolMessage>>& GetMessages() { return mMessages; }

    int GetSocket() const { return mSocket; }
    int32_t GetClientId() const { return mClientId; }
    bool HasOutput() const { return !mOutput.empty(); }
    size_t GetOutputSize() const { return mOutput.size(); }

private:
    void CutFrames();

    int32_t mClientId;
    int32_t mExpectedLength = -1;  // negative while the length field is unread
    std::vector<char> mInput;
    std::vector<char> mOutput;
    int mSocket;
    std::vector<std::shared_ptr<ToolMessage>> mMessages;
    sLimits mLimits;
};

// The developer tool link: a TCP server on a thread of its own that accepts
// tool connections on the loopback interface and queues their messages until
// the main thread collects them. Nothing is opened until Start().
class TCPServer : public cThread {
public:
    struct sSettings {
        uint16_t mPort = 12345;  // 0 lets the system choose (see GetPort)
        int mMaxClients = 8;
        TCPClient::sLimits mLimits;
    };

    TCPServer();
    explicit TCPServer(const sSettings& settings);
    ~TCPServer() override;

    // Moves every queued message to `out`, oldest first.
    void GetMessages(std::vector<std::shared_ptr<ToolMessage>>& out);
    // Queues raw bytes (already framed by the caller) for every open connection.
    void SendData(const char* data, unsigned int length);
    int GetClientCount() const;
    // The port listened on, 0 when not listening.
    uint16_t GetPort() const;

protected:
    void Main() override;
    void OnStart() override;
    void OnStop() override {}

private:
    struct Data;
    std::unique_ptr<Data> mData;
};
