#include "update/ReleaseVerifier.h"

#include "update/ReleaseManifest.h"

#include <openssl/evp.h>

#include <memory>
#include <sys/mman.h>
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

std::optional<QString> verify(int fd, const ReleaseManifest& manifest, const std::optional<QByteArray>& signature,
    const QByteArray& publicKey)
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

    // Ed25519 signs the message whole: the file is mapped, not read again into memory.
    void* mapped = ::mmap(nullptr, size_t(total), PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED)
        return QStringLiteral("the download could not be read back");
    auto complaint = signatureComplaint(static_cast<const unsigned char*>(mapped), size_t(total), signature, publicKey);
    ::munmap(mapped, size_t(total));
    return complaint;
}

} // namespace qs::ReleaseVerifier
