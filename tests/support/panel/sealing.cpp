/*
 * Builds a sealed JSON object by hybrid encryption: a fresh AES key encrypts the text, and the
 * recipient's RSA key wraps that AES key. sealFor() runs in order from parsing the public key
 * through wrapping and encrypting to base64 encoding. Each stage gathers its OpenSSL results in
 * one flag, frees its context and only then throws, so a failure leaks nothing.
 */
#include "tests/support/panel/sealing.h"

#include <glib.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <stdexcept>
#include <vector>

namespace talvero::testsupport {

using OrderedJson = nlohmann::ordered_json;

namespace {
std::string base64(const unsigned char* data, size_t size) {
  gchar* text = g_base64_encode(data, size);
  std::string out(text);
  g_free(text);
  return out;
}
}  // namespace

OrderedJson sealFor(const std::string& publicKeyBase64, const std::string& plaintext, const std::string& aad) {
  gsize derSize = 0;
  guchar* der = g_base64_decode(publicKeyBase64.c_str(), &derSize);
  // d2i_PUBKEY advances the pointer it is given, so it gets a copy and der stays valid for g_free.
  const unsigned char* cursor = der;
  EVP_PKEY* key = d2i_PUBKEY(nullptr, &cursor, static_cast<long>(derSize));
  g_free(der);
  if (!key) throw std::runtime_error("sealFor: bad public key");

  unsigned char aesKey[32], iv[12], tag[16];
  RAND_bytes(aesKey, sizeof aesKey);
  RAND_bytes(iv, sizeof iv);

  EVP_PKEY_CTX* pctx = EVP_PKEY_CTX_new(key, nullptr);
  size_t wrappedSize = 0;
  // With a null output this last call only reports the largest wrapped size, such as 256 bytes for
  // a 2048-bit key; the second call does the wrapping.
  bool ok = pctx && EVP_PKEY_encrypt_init(pctx) == 1 &&
            EVP_PKEY_CTX_set_rsa_padding(pctx, RSA_PKCS1_OAEP_PADDING) == 1 &&
            EVP_PKEY_CTX_set_rsa_oaep_md(pctx, EVP_sha1()) == 1 &&
            EVP_PKEY_CTX_set_rsa_mgf1_md(pctx, EVP_sha1()) == 1 &&
            EVP_PKEY_encrypt(pctx, nullptr, &wrappedSize, aesKey, sizeof aesKey) == 1;
  std::vector<unsigned char> wrapped(wrappedSize);
  ok = ok && EVP_PKEY_encrypt(pctx, wrapped.data(), &wrappedSize, aesKey, sizeof aesKey) == 1;
  wrapped.resize(wrappedSize);
  EVP_PKEY_CTX_free(pctx);
  EVP_PKEY_free(key);
  if (!ok) throw std::runtime_error("sealFor: wrap failed");

  std::vector<unsigned char> data(plaintext.size() + sizeof tag);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  int len = 0, total = 0;
  // The IV length must be set before the key and IV are loaded. The update with a null output
  // feeds aad, which is authenticated but not encrypted, and has to come before the plaintext.
  ok = EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, sizeof iv, nullptr) == 1 &&
       EVP_EncryptInit_ex(ctx, nullptr, nullptr, aesKey, iv) == 1 &&
       EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                         static_cast<int>(aad.size())) == 1 &&
       EVP_EncryptUpdate(ctx, data.data(), &len, reinterpret_cast<const unsigned char*>(plaintext.data()),
                         static_cast<int>(plaintext.size())) == 1;
  total = len;
  ok = ok && EVP_EncryptFinal_ex(ctx, data.data() + total, &len) == 1 &&
       EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, sizeof tag, tag) == 1;
  total += len;
  EVP_CIPHER_CTX_free(ctx);
  if (!ok) throw std::runtime_error("sealFor: encryption failed");
  // GCM ciphertext is as long as its plaintext, so a 5-byte text gives 5 + 16 = 21 bytes here.
  std::copy(tag, tag + sizeof tag, data.begin() + total);
  data.resize(static_cast<size_t>(total) + sizeof tag);

  OrderedJson sealed;
  sealed["v"] = 1;
  sealed["alg"] = "RSA-OAEP-SHA1+A256GCM";
  sealed["key"] = base64(wrapped.data(), wrapped.size());
  sealed["iv"] = base64(iv, sizeof iv);
  sealed["data"] = base64(data.data(), data.size());
  return sealed;
}

}  // namespace talvero::testsupport
