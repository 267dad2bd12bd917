// Verifying a 256 MiB release (its size, SHA-256 digest and Ed25519 signature) against
// sha256sum reading the same file; unpacking a release archive against tar -xJf.
#include "BenchSupport.h"

#include "update/ReleaseArchive.h"
#include "update/ReleaseManifest.h"
#include "update/UpdateSwap.h"
#include "update/ReleaseVerifier.h"

#include <QByteArray>
#include <QCryptographicHash>
#include <QFile>

#include <openssl/evp.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>
#include <fcntl.h>
#include <limits>
#include <sys/mman.h>
#include <unistd.h>

namespace {

const std::string releasePath = "/tmp/quillery-bench-release-256mib";

struct BenchKey {
    QByteArray publicKey;
    QByteArray signature;
};

BenchKey signFile(int fd, size_t size)
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &length);
    void* mapped = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    EVP_MD_CTX* signer = EVP_MD_CTX_new();
    EVP_DigestSignInit(signer, nullptr, nullptr, nullptr, key);
    unsigned char signature[64];
    size_t signatureLength = sizeof signature;
    EVP_DigestSign(signer, signature, &signatureLength, static_cast<const unsigned char*>(mapped), size);
    EVP_MD_CTX_free(signer);
    ::munmap(mapped, size);
    EVP_PKEY_free(key);
    return {QByteArray(reinterpret_cast<char*>(raw), 32), QByteArray(reinterpret_cast<char*>(signature), 64)};
}

} // namespace

int main()
{
    constexpr size_t size = size_t(256) << 20;
    qs::bench::writeRandomFile(releasePath, size, 7);
    const int fd = ::open(releasePath.c_str(), O_RDONLY | O_CLOEXEC);
    QFile file(QString::fromStdString(releasePath));
    file.open(QIODevice::ReadOnly);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    qs::ReleaseManifest manifest;
    manifest.sha256 = QString::fromLatin1(hash.result().toHex());
    manifest.sizeBytes = qint64(size);
    const BenchKey key = signFile(fd, size);
    std::fflush(stdout); // before timeCommand forks

    constexpr int runs = 3;
    const double theirs = qs::bench::timeCommand({"sha256sum", releasePath}, runs);
    double ours = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run)
        ours = std::min(ours, qs::bench::secondsOf([&] {
            if (qs::ReleaseVerifier::verify(fd, manifest, key.signature, key.publicKey))
                std::printf("verification failed\n");
        }));
    qs::bench::printRatio("verify-256mib", ours, "sha256sum", theirs);
    ::close(fd);
    ::unlink(releasePath.c_str());

    // An archive of a tree of small files and one large program, as a release holds.
    const std::string tree = "/tmp/quillery-bench-release-tree";
    const std::string archive = "/tmp/quillery-bench-release.tar.xz";
    const std::string unpacked = "/tmp/quillery-bench-release-unpacked";
    qs::removeUpdateTree(tree);
    qs::bench::writeSmallTree(tree + "/Contents/share", 40, 50);
    std::system(("mkdir -p " + tree + "/Contents/bin").c_str());
    qs::bench::writeRandomFile(tree + "/Contents/bin/quillery", size_t(24) << 20, 3);
    std::system(("tar -cJf " + archive + " -C " + tree + " Contents").c_str());
    std::fflush(stdout);
    qs::removeUpdateTree(unpacked);
    ::mkdir(unpacked.c_str(), 0755);
    const double tar = qs::bench::timeCommand({"sh", "-c", "rm -rf " + unpacked + " && mkdir " + unpacked
                                                              + " && tar -xJf " + archive + " -C " + unpacked},
        runs);
    double extract = std::numeric_limits<double>::infinity();
    for (int run = 0; run < runs; ++run) {
        qs::removeUpdateTree(unpacked);
        ::mkdir(unpacked.c_str(), 0755);
        const int archiveFd = ::open(archive.c_str(), O_RDONLY | O_CLOEXEC);
        extract = std::min(extract, qs::bench::secondsOf([&] { qs::ReleaseArchive::extract(archiveFd, unpacked); }));
        ::close(archiveFd);
    }
    qs::bench::printRatio("stage-extract", extract, "tar -xJf", tar);
    qs::removeUpdateTree(unpacked);
    qs::removeUpdateTree(tree);
    ::unlink(archive.c_str());
    return 0;
}
