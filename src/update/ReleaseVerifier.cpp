#include "update/ReleaseVerifier.h"

#include "update/ReleaseManifest.h"

#include <openssl/evp.h>

#include <future>
#include <memory>
#include <sys/mman.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace qs::ReleaseVerifier {

namespace {

struct DigestContextDeleter {
    void operator()(EVP_MD_CTX* context) const { EVP_MD_CTX_free(context); }
};
struct PublicKeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};

constexpr size_t verifierPieceSize = size_t(1) << 20;

} // namespace

std::optional<QString> signatureComplaint(const unsigned char* data, size_t length,
    const std::optional<QByteArray>& signature, const QByteArray& publicKey)
{
    if (!signature)
        return QStringLiteral("the download is not signed");
    if (signature->size() != 64)
        return QStringLiteral("the download is not a signed disk image");
    std::unique_ptr<EVP_PKEY, PublicKeyDeleter> key(EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(publicKey.constData()), size_t(publicKey.size())));
    if (!key)
        return QStringLiteral("the signing requirement could not be read");
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> context(EVP_MD_CTX_new());
    if (!context || EVP_DigestVerifyInit(context.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return QStringLiteral("the signing requirement could not be read");
    const int result = EVP_DigestVerify(context.get(), reinterpret_cast<const unsigned char*>(signature->constData()),
        size_t(signature->size()), data, length);
    if (result != 1)
        return QStringLiteral("the download is not signed by Maplecot");
    return std::nullopt;
}

namespace {

// A read-only mapping of a whole file, undone when it goes.
class FileMapping {
public:
    FileMapping(int fd, size_t length) : m_length(length)
    {
        void* mapped = ::mmap(nullptr, length, PROT_READ, MAP_PRIVATE, fd, 0);
        if (mapped != MAP_FAILED)
            m_data = static_cast<const unsigned char*>(mapped);
    }
    ~FileMapping()
    {
        if (m_data)
            ::munmap(const_cast<unsigned char*>(m_data), m_length);
    }
    FileMapping(const FileMapping&) = delete;
    FileMapping& operator=(const FileMapping&) = delete;

    const unsigned char* data() const { return m_data; }
    size_t length() const { return m_length; }

private:
    const unsigned char* m_data = nullptr;
    size_t m_length = 0;
};

// The size and digest checks: the file read from its start in pieces, stopping at the first
// piece that takes it past the announced size.
std::optional<QString> sizeOrDigestComplaint(int fd, const ReleaseManifest& manifest)
{
    std::unique_ptr<EVP_MD_CTX, DigestContextDeleter> digest(EVP_MD_CTX_new());
    if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1)
        return QStringLiteral("the download could not be read back");
    std::vector<unsigned char> piece(verifierPieceSize);
    int64_t total = 0;
    for (;;) {
        const ssize_t n = ::pread(fd, piece.data(), piece.size(), off_t(total));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        total += n;
        if (total > manifest.sizeBytes)
            return QStringLiteral("the download is larger than it said");
        EVP_DigestUpdate(digest.get(), piece.data(), size_t(n));
    }
    if (total != manifest.sizeBytes)
        return QStringLiteral("the download is incomplete");
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int valueLength = 0;
    EVP_DigestFinal_ex(digest.get(), value, &valueLength);
    const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(value), int(valueLength)).toHex());
    if (hex != manifest.sha256)
        return QStringLiteral("the download does not match its checksum");
    return std::nullopt;
}

} // namespace

std::optional<QString> verify(int fd, const ReleaseManifest& manifest, const std::optional<QByteArray>& signature,
    const QByteArray& publicKey)
{
    // Ed25519 signs the message whole: the file is mapped, not read again into memory. When the
    // file has the announced size, the signature is checked on a second thread while this one
    // takes the digest, so the two passes take the time of the longer; the complaints keep
    // their order (size, digest, signature) all the same.
    struct stat info {};
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && manifest.sizeBytes > 0
        && info.st_size == manifest.sizeBytes) {
        const FileMapping mapping(fd, size_t(info.st_size));
        if (mapping.data()) {
            std::optional<std::future<std::optional<QString>>> signatureCheck;
            try {
                signatureCheck = std::async(std::launch::async, [&mapping, &signature, &publicKey] {
                    return signatureComplaint(mapping.data(), mapping.length(), signature, publicKey);
                });
            } catch (const std::system_error&) {
                // No second thread: the checks run one after the other below.
            }
            if (signatureCheck) {
                const auto digestComplaint = sizeOrDigestComplaint(fd, manifest);
                const auto complaint = signatureCheck->get();
                return digestComplaint ? digestComplaint : complaint;
            }
        }
    }
    if (auto complaint = sizeOrDigestComplaint(fd, manifest))
        return complaint;
    const FileMapping mapping(fd, size_t(manifest.sizeBytes));
    if (!mapping.data())
        return QStringLiteral("the download could not be read back");
    return signatureComplaint(mapping.data(), mapping.length(), signature, publicKey);
}

} // namespace qs::ReleaseVerifier
