/*
 * Makes Ed25519 key pairs and signs messages with them through OpenSSL. generate() keeps both
 * halves as raw bytes, the public one in base64, and sign() rebuilds the OpenSSL key from the
 * private bytes on each call.
 */
#include "support/TestSigningKey.h"

#include <openssl/evp.h>

namespace qs::test {

TestSigningKey TestSigningKey::generate()
{
    EVP_PKEY* key = nullptr;
    EVP_PKEY_CTX* context = EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr);
    EVP_PKEY_keygen_init(context);
    EVP_PKEY_keygen(context, &key);
    EVP_PKEY_CTX_free(context);
    unsigned char raw[32];
    size_t length = sizeof raw;
    EVP_PKEY_get_raw_public_key(key, raw, &length);
    TestSigningKey result;
    result.publicKeyBase64 = QString::fromLatin1(QByteArray(reinterpret_cast<char*>(raw), int(length)).toBase64());
    // The length is both input and output: it must hold the buffer's size again before the second
    // call.
    length = sizeof raw;
    EVP_PKEY_get_raw_private_key(key, raw, &length);
    result.privateKey = QByteArray(reinterpret_cast<char*>(raw), int(length));
    EVP_PKEY_free(key);
    return result;
}

QByteArray TestSigningKey::sign(const QByteArray& message) const
{
    EVP_PKEY* key = EVP_PKEY_new_raw_private_key(EVP_PKEY_ED25519, nullptr,
        reinterpret_cast<const unsigned char*>(privateKey.constData()), size_t(privateKey.size()));
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    // No digest is named because Ed25519 does its own hashing; OpenSSL expects null here.
    EVP_DigestSignInit(context, nullptr, nullptr, nullptr, key);
    unsigned char signature[64];
    size_t length = sizeof signature;
    // Ed25519 signs the whole message in one call, without separate update steps, and gives 64
    // bytes.
    EVP_DigestSign(context, signature, &length, reinterpret_cast<const unsigned char*>(message.constData()),
        size_t(message.size()));
    EVP_MD_CTX_free(context);
    EVP_PKEY_free(key);
    return QByteArray(reinterpret_cast<char*>(signature), int(length));
}

} // namespace qs::test
