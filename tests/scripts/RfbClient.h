#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qs::test {

// The least of a VNC viewer that a test needs, speaking protocol version 3.8 over TCP: it reads
// the security types a server offers, answers the password challenge, and sends pointer input.
// Every read waits at most readTimeoutMs; a failure throws std::runtime_error with its reason.
class RfbClient {
public:
    static constexpr int readTimeoutMs = 30000;
    static constexpr std::uint8_t securityNone = 1;
    static constexpr std::uint8_t securityVncAuth = 2;

    RfbClient(const std::string& address, int port);
    ~RfbClient();
    RfbClient(const RfbClient&) = delete;
    RfbClient& operator=(const RfbClient&) = delete;

    // Exchanges versions and returns the security types the server offers.
    std::vector<std::uint8_t> securityTypes();
    // Chooses password authentication and answers the challenge; true when the server accepts.
    bool authenticate(const std::string& password);
    // Joins the session as a shared client; the size of the screen.
    struct ScreenSize { int width; int height; };
    ScreenSize initialize();
    // Buttons are a mask: 1 is the left button.
    void pointer(int x, int y, std::uint8_t buttons);
    // Returns once the server has answered a request sent after everything before it, so every
    // message sent before was handled.
    void roundTrip();

private:
    void send(const void* data, std::size_t size);
    void receive(void* data, std::size_t size);
    std::uint8_t u8();
    std::uint16_t u16();
    std::uint32_t u32();
    void skip(std::size_t size);

    int fd_ = -1;
    int bytesPerPixel_ = 4;
};

} // namespace qs::test
