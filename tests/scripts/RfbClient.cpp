// A minimal VNC client for the tests: the handshake, password authentication, pointer input,
// and a framebuffer request used as a round trip.
#include "scripts/RfbClient.h"

// The password challenge is single DES, which OpenSSL keeps only in its low-level interface.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/des.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace qs::test {

namespace {

// Speaks the client side of the VNC protocol over one TCP socket, held in fd_ until the destructor
// closes it. Replies are read strictly in sequence, so the calls have one order: securityTypes,
// authenticate, initialize, then pointer and roundTrip as often as wanted. initialize also records
// bytesPerPixel_, from which roundTrip works out how much pixel data to discard. Bytes pass
// through send and receive, which transfer the full count or throw std::runtime_error.
constexpr char protocolVersion[] = "RFB 003.008\n";
// Counts the newline but not the array's terminating zero: sizeof protocolVersion is 13, and the
// extra byte would be read as the security choice.
constexpr std::size_t versionLength = 12;
constexpr std::size_t challengeLength = 16;

// Messages from the server.
enum ServerMessage : std::uint8_t { framebufferUpdate = 0, colourMapEntries = 1, bell = 2, cutText = 3 };
// Messages from the client.
constexpr std::uint8_t framebufferUpdateRequest = 3;
constexpr std::uint8_t pointerEvent = 5;
constexpr std::int32_t rawEncoding = 0;

// The password is the DES key, eight bytes padded with zeros, each byte with its bits in
// reverse order: the protocol's own convention.
std::array<unsigned char, 8> challengeKey(const std::string& password)
{
    std::array<unsigned char, 8> key {};
    // Only the first eight characters count; a shorter password leaves the remaining key bytes
    // zero.
    for (std::size_t i = 0; i < password.size() && i < sizeof key; ++i) {
        unsigned char byte = static_cast<unsigned char>(password[i]);
        unsigned char reversed = 0;
        // Bit 0 lands on 0x80 and bit 7 on 0x01: 'a', 0x61, becomes 0x86.
        for (int bit = 0; bit < 8; ++bit)
            if (byte & (1u << bit))
                reversed |= static_cast<unsigned char>(0x80u >> bit);
        key[i] = reversed;
    }
    return key;
}

// Encrypts the challenge as two separate 8-byte blocks under the same key, with no chaining
// between them.
std::array<unsigned char, challengeLength> challengeResponse(const std::string& password,
                                                             const std::array<unsigned char, challengeLength>& challenge)
{
    DES_cblock key;
    std::memcpy(key, challengeKey(password).data(), sizeof key);
    DES_key_schedule schedule;
    // The unchecked call is needed because a key made from a password seldom has the parity bits
    // that the checking one insists on.
    DES_set_key_unchecked(&key, &schedule);
    std::array<unsigned char, challengeLength> response {};
    for (std::size_t block = 0; block < challengeLength; block += 8) {
        DES_cblock in;
        DES_cblock out;
        std::memcpy(in, challenge.data() + block, 8);
        DES_ecb_encrypt(&in, &out, &schedule, DES_ENCRYPT);
        std::memcpy(response.data() + block, out, 8);
    }
    return response;
}

} // namespace

RfbClient::RfbClient(const std::string& address, int port)
{
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0)
        throw std::runtime_error("socket: " + std::string(std::strerror(errno)));
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(static_cast<std::uint16_t>(port));
    // Takes a numeric address only; a host name such as "localhost" is not resolved and throws.
    if (::inet_pton(AF_INET, address.c_str(), &server.sin_addr) != 1)
        throw std::runtime_error("not an IPv4 address: " + address);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&server), sizeof server) != 0)
        throw std::runtime_error("connect to " + address + ":" + std::to_string(port) + ": " + std::strerror(errno));
}

RfbClient::~RfbClient()
{
    if (fd_ >= 0)
        ::close(fd_);
}

// Must come first even when the caller ignores the list, since it also exchanges the version
// lines.
std::vector<std::uint8_t> RfbClient::securityTypes()
{
    std::string version(versionLength, '\0');
    receive(version.data(), versionLength);
    if (version.compare(0, 4, "RFB ") != 0)
        throw std::runtime_error("not a VNC server: " + version);
    send(protocolVersion, versionLength);
    // Parentheses make the byte read a length, not an element: the bytes 2, 1, 2 give the list {1,
    // 2}. A count of zero means refusal, with a length-prefixed reason after it.
    std::vector<std::uint8_t> types(u8());
    if (types.empty()) {
        std::string reason(u32(), '\0');
        receive(reason.data(), reason.size());
        throw std::runtime_error("the server refused the connection: " + reason);
    }
    receive(types.data(), types.size());
    return types;
}

// Selects password authentication without checking that the server offered it. A result of zero
// means accepted; after false the connection is finished, and another try needs a new client.
bool RfbClient::authenticate(const std::string& password)
{
    send(&securityVncAuth, 1);
    std::array<unsigned char, challengeLength> challenge {};
    receive(challenge.data(), challenge.size());
    const auto response = challengeResponse(password, challenge);
    send(response.data(), response.size());
    return u32() == 0;
}

RfbClient::ScreenSize RfbClient::initialize()
{
    // Asks to share the desktop, so that other viewers need not be disconnected.
    const std::uint8_t shared = 1;
    send(&shared, 1);
    ScreenSize size {};
    size.width = u16();
    size.height = u16();
    std::array<std::uint8_t, 16> pixelFormat {};
    receive(pixelFormat.data(), pixelFormat.size());
    // The first byte is bits per pixel, so 32 gives 4. The server's own format stays in force, as
    // no other is requested.
    bytesPerPixel_ = pixelFormat[0] / 8;
    skip(u32()); // the desktop's name
    return size;
}

// Sends coordinates high byte first: x = 300 goes out as 1, 44. Values must fit in 16 bits.
// `buttons` is the whole button state, so a click takes one message with 1 and another with 0. No
// reply follows; roundTrip does the waiting.
void RfbClient::pointer(int x, int y, std::uint8_t buttons)
{
    const std::array<std::uint8_t, 6> message {
        pointerEvent, buttons,
        static_cast<std::uint8_t>(x >> 8), static_cast<std::uint8_t>(x),
        static_cast<std::uint8_t>(y >> 8), static_cast<std::uint8_t>(y)};
    send(message.data(), message.size());
}

// The request follows earlier pointer events on the same stream, so the update shows that the
// server has read them. Other messages arriving first must be consumed to their exact length, or
// the next type byte would be read from the wrong place.
void RfbClient::roundTrip()
{
    // A full (not incremental) update of one pixel: the server always answers it.
    const std::array<std::uint8_t, 10> request {framebufferUpdateRequest, 0, 0, 0, 0, 0, 0, 1, 0, 1};
    send(request.data(), request.size());
    for (;;) {
        switch (u8()) {
        case framebufferUpdate: {
            skip(1);
            const int rectangles = u16();
            for (int i = 0; i < rectangles; ++i) {
                // The rectangle's x and y, two bytes each.
                skip(4);
                const std::size_t width = u16();
                const std::size_t height = u16();
                const auto encoding = static_cast<std::int32_t>(u32());
                // The length of other encodings is not known here, so the stream could not be
                // followed further.
                if (encoding != rawEncoding)
                    throw std::runtime_error("an encoding that was not asked for: " + std::to_string(encoding));
                skip(width * height * static_cast<std::size_t>(bytesPerPixel_));
            }
            return;
        }
        case colourMapEntries:
            // One byte of padding and the first colour's index; each entry is then three 16-bit
            // values, six bytes.
            skip(3);
            skip(std::size_t {u16()} * 6);
            break;
        case bell:
            break;
        case cutText:
            skip(3);
            skip(u32());
            break;
        default:
            throw std::runtime_error("an unknown message from the server");
        }
    }
}

void RfbClient::send(const void* data, std::size_t size)
{
    const auto* bytes = static_cast<const char*>(data);
    while (size > 0) {
        // MSG_NOSIGNAL turns a closed connection into an error to throw, where SIGPIPE would end
        // the test process. A partial send goes round the loop again.
        const ssize_t sent = ::send(fd_, bytes, size, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR)
            continue;
        if (sent <= 0)
            throw std::runtime_error("send: " + std::string(std::strerror(errno)));
        bytes += sent;
        size -= static_cast<std::size_t>(sent);
    }
}

void RfbClient::receive(void* data, std::size_t size)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        pollfd readable {fd_, POLLIN, 0};
        // The time limit applies to each wait, not to the whole read, so it starts afresh whenever
        // some bytes arrive.
        const int ready = ::poll(&readable, 1, readTimeoutMs);
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready == 0)
            throw std::runtime_error("the server did not answer in time");
        const ssize_t got = ::recv(fd_, bytes, size, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got == 0)
            throw std::runtime_error("the server closed the connection");
        if (got < 0)
            throw std::runtime_error("recv: " + std::string(std::strerror(errno)));
        bytes += got;
        size -= static_cast<std::size_t>(got);
    }
}

std::uint8_t RfbClient::u8()
{
    std::uint8_t value = 0;
    receive(&value, 1);
    return value;
}

std::uint16_t RfbClient::u16()
{
    std::array<std::uint8_t, 2> bytes {};
    receive(bytes.data(), bytes.size());
    return static_cast<std::uint16_t>(bytes[0] << 8 | bytes[1]);
}

std::uint32_t RfbClient::u32()
{
    std::array<std::uint8_t, 4> bytes {};
    receive(bytes.data(), bytes.size());
    // Each byte is widened before its shift; as a plain int, a first byte of 0x80 or more would
    // reach the sign bit.
    return std::uint32_t {bytes[0]} << 24 | std::uint32_t {bytes[1]} << 16 | std::uint32_t {bytes[2]} << 8 | bytes[3];
}

// Reads in pieces of at most 4096 bytes, so a length given by the server never sets the buffer's
// size: 10000 is taken as 4096, 4096 and 1808.
void RfbClient::skip(std::size_t size)
{
    std::array<char, 4096> sink {};
    while (size > 0) {
        const std::size_t part = std::min(size, sink.size());
        receive(sink.data(), part);
        size -= part;
    }
}

} // namespace qs::test
