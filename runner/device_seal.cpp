/*
 * Keeps an RSA key pair in the desktop keyring, opens data encrypted for it, and checks the core
 * file's owner, mode and digest. MethodCall receives each channel request on the caller's thread
 * and passes it through a GTask to RunJob on a worker, so that keyring and file access do not
 * stall the caller. JobDone then sends the answer and frees the Holder. The key is loaded once by
 * Key and cached in g_key, which the workers share under g_lock.
 */
#include "runner/device_seal.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

#include "engine/method_channel.h"
#include "engine/project.h"
#include "talvero/build_config.h"

using talvero::engine::MethodChannel;
using talvero::engine::MethodResult;
using talvero::engine::Value;
namespace seal = talvero::channels::seal;

namespace {

// Owned by the process and cached after the first successful load; read and replaced only with
// g_lock held.
EVP_PKEY* g_key = nullptr;
std::mutex g_lock;

// Sizes in bytes that openSealed demands before it decrypts: an AES-256 key, a GCM nonce and the
// tag at the end of the data.
constexpr size_t kAesKeySize = 32;
constexpr size_t kIvSize = 12;
constexpr size_t kTagSize = 16;

// One call from dispatch to answer.
struct Holder {
  // The job outlives the handler's reference to the call, so the holder has its own.
  talvero::engine::MethodCall call;
  MethodResult result;
};

// Base64 text of a byte buffer (standard alphabet, padding, one line).
std::string base64(const unsigned char* data, size_t size) {
  gchar* text = g_base64_encode(data, size);
  std::string out = text;
  g_free(text);
  return out;
}

// A decoded buffer that wipes itself.
struct Secret {
  // Must come from GLib's allocator, because the destructor releases it with g_free. Copying is
  // deleted since two owners would free the same buffer.
  guchar* data = nullptr;
  gsize size = 0;
  Secret() = default;
  Secret(const Secret&) = delete;
  Secret& operator=(const Secret&) = delete;
  ~Secret() {
    if (data) {
      OPENSSL_cleanse(data, size);
      g_free(data);
    }
  }
};

// Returns false when the member is absent, not a string, empty, or decodes to no bytes. A buffer
// already placed in `out` is still released by its owner.
bool decodeMember(const Value& arguments, const char* name, Secret& out) {
  const Value* member = arguments.find(name);
  if (!member || !member->isString() || member->asString().empty()) return false;
  out.data = g_base64_decode(member->asString().c_str(), &out.size);
  return out.data != nullptr && out.size > 0;
}

// Called with g_lock held.
EVP_PKEY* Key(bool create) {
  // Looks in the cache first, then the keyring, and generates a pair only when `create` is set.
  // The caller borrows the pointer and must not free it.
  if (g_key) return g_key;

  GError* error = nullptr;
  gchar* secret = secret_password_lookup_sync(Schema(), nullptr, &error, "key", kKeyId, nullptr);
  if (secret) {
    gsize size = 0;
    guchar* der = g_base64_decode(secret, &size);
    if (der && size > 0) {
      // d2i_AutoPrivateKey advances the pointer it is given, so a second pointer is used and `der`
      // still marks the start for the wipe and the free.
      const unsigned char* p = der;
      EVP_PKEY* key = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(size));
      // Only an RSA key is kept, because unwrap sets RSA padding on it; a key of another type is
      // freed at once.
      if (key && EVP_PKEY_get_base_id(key) == EVP_PKEY_RSA) {
        g_key = key;
      } else if (key) {
        EVP_PKEY_free(key);
      }
    }
    if (der) {
      OPENSSL_cleanse(der, size);
      g_free(der);
    }
    secret_password_free(secret);
  }

  if (!g_key && create) {
    g_key = EVP_RSA_gen(2048);
    // A keyring that failed to answer keeps nothing: the key lives for this run.
    if (g_key && !error) {
      unsigned char* der = nullptr;
      // With a null `der` OpenSSL allocates the buffer itself, which is why it is released with
      // OPENSSL_free and not g_free.
      int size = i2d_PrivateKey(g_key, &der);
      if (size > 0) {
        gchar* text = g_base64_encode(der, static_cast<gsize>(size));
        // Both the DER bytes and their Base64 text hold the private key, so each is wiped before
        // its memory is released.
        OPENSSL_cleanse(der, static_cast<size_t>(size));
        secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, kSealItemLabel, text,
                                   nullptr, nullptr, "key", kKeyId, nullptr);
        OPENSSL_cleanse(text, std::strlen(text));
        g_free(text);
      }
      OPENSSL_free(der);
    }
  }

  if (error) g_error_free(error);
  return g_key;
}

// The one path that may create the key. The answer is the Base64 of the DER SubjectPublicKeyInfo,
// or an empty Value when no key could be had or encoded.
Value publicKey() {
  std::lock_guard guard(g_lock);
  EVP_PKEY* key = Key(true);
  std::string text;
  if (key) {
    unsigned char* der = nullptr;
    int size = i2d_PUBKEY(key, &der);
    if (size > 0) text = base64(der, static_cast<size_t>(size));
    OPENSSL_free(der);
  }
  return text.empty() ? Value() : Value(text);
}

// RSA-OAEP (SHA-1, MGF1 SHA-1) unwrapping of the AES key into `out`.
bool unwrap(EVP_PKEY* key, const Secret& wrapped, Secret& out) {
  EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(key, nullptr);
  if (!ctx) return false;
  bool ok = EVP_PKEY_decrypt_init(ctx) > 0 &&
            EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING) > 0 &&
            EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1()) > 0 &&
            EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1()) > 0;
  size_t size = 0;
  // The first call only asks for an upper bound; the second writes the key and sets the real
  // length. With a 2048-bit RSA key the bound is 256 bytes, while a wrapped AES-256 key yields 32.
  ok = ok && EVP_PKEY_decrypt(ctx, nullptr, &size, wrapped.data, wrapped.size) > 0 && size > 0;
  if (ok) {
    out.data = static_cast<guchar*>(g_malloc0(size));
    out.size = size;
    ok = EVP_PKEY_decrypt(ctx, out.data, &size, wrapped.data, wrapped.size) > 0;
    if (ok) {
      out.size = size;  // the rest of the buffer stays zero; the wipe covers all of it
    } else {
      OPENSSL_cleanse(out.data, out.size);
    }
  }
  EVP_PKEY_CTX_free(ctx);
  return ok;
}

// Takes a map with the wrapped AES key, nonce, data and additional authenticated data. Any missing
// member, wrong size or failed decryption gives the same empty Value, so the caller cannot tell
// the causes apart.
Value openSealed(const Value& arguments) {
  if (!arguments.isMap()) return Value();
  const Value* aad = arguments.find(seal::kAad);
  if (!aad || !aad->isString()) return Value();
  Secret wrapped, iv, data;
  if (!decodeMember(arguments, seal::kKey, wrapped) || !decodeMember(arguments, seal::kIv, iv) ||
      !decodeMember(arguments, seal::kData, data)) {
    return Value();
  }

  Secret aesKey;
  Secret plain;
  size_t plainSize = 0;
  bool ok = false;
  {
    // The lock spans the use of the key as well as its lookup, since device_seal_reset_for_testing
    // frees it under the same lock.
    std::lock_guard guard(g_lock);
    // No key is created here: a fresh one could not open anything sealed earlier.
    EVP_PKEY* key = Key(false);
    if (!key || !unwrap(key, wrapped, aesKey)) return Value();
    if (aesKey.size == kAesKeySize && iv.size == kIvSize && data.size >= kTagSize) {
      // The tag is the last 16 bytes: data of 48 bytes is 32 bytes of ciphertext with the tag at
      // offset 32. The size check above keeps this subtraction from wrapping.
      const size_t cipherSize = data.size - kTagSize;
      // The extra byte keeps the buffer non-empty and zero-terminated even when there is no
      // ciphertext.
      plain.size = cipherSize + 1;
      plain.data = static_cast<guchar*>(g_malloc0(plain.size));
      EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
      static const unsigned char kNoBytes[1] = {0};
      const auto* aadBytes = reinterpret_cast<const unsigned char*>(aad->asString().data());
      int len = 0;
      int total = 0;
      // The order matters: cipher first, then nonce length, then key and nonce, then the
      // additional data, which is passed with a null output so that it is authenticated but yields
      // no plaintext.
      ok = ctx && EVP_DecryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
           EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, kIvSize, nullptr) == 1 &&
           EVP_DecryptInit_ex(ctx, nullptr, nullptr, aesKey.data, iv.data) == 1 &&
           EVP_DecryptUpdate(ctx, nullptr, &len, aad->asString().empty() ? kNoBytes : aadBytes,
                             static_cast<int>(aad->asString().size())) == 1;
      if (ok && cipherSize > 0) {
        ok = EVP_DecryptUpdate(ctx, plain.data, &len, data.data, static_cast<int>(cipherSize)) == 1;
        total = len;
      }
      // The final step compares the tag. Until it succeeds the bytes in `plain` are unverified,
      // and on failure they are not returned.
      ok = ok && EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_TAG, kTagSize,
                                     data.data + cipherSize) == 1 &&
           EVP_DecryptFinal_ex(ctx, plain.data + total, &len) == 1;
      if (ok) plainSize = static_cast<size_t>(total + len);
      EVP_CIPHER_CTX_free(ctx);
    }
  }
  if (!ok) return Value();  // buffers are wiped by their owners
  const auto* text = reinterpret_cast<const char*>(plain.data);
  // The text ends at the first zero byte, or at plainSize if there is none.
  return Value(std::string(text, strnlen(text, plainSize)));
}

// For example, mode 0755 passes and 0775 fails on the group write bit.
bool ownedAndLocked(const struct stat& st) {
  return (st.st_uid == 0 || st.st_uid == getuid()) && (st.st_mode & (S_IWGRP | S_IWOTH)) == 0;
}

// Runs on the worker thread. An unknown method leaves `answer` unset and returns a null pointer,
// which JobDone tells apart from an empty Value.
void RunJob(GTask* task, gpointer, gpointer taskData, GCancellable*) {
  auto* holder = static_cast<Holder*>(taskData);
  const std::string& method = holder->call.method;
  std::optional<Value> answer;
  if (method == seal::kPublicKey) {
    answer = publicKey();
  } else if (method == seal::kOpen) {
    answer = openSealed(holder->call.arguments);
  } else if (method == seal::kCoreIntact) {
    std::string dir = talvero::engine::EngineProject::executableDir();
    answer = Value(!dir.empty() &&
                   core_file_intact(dir + "/lib/TalveroCore", talvero::build::kCoreSha256));
  }
  if (answer) {
    g_task_return_pointer(task, new Value(std::move(*answer)),
                          [](gpointer v) { delete static_cast<Value*>(v); });
  } else {
    g_task_return_pointer(task, nullptr, nullptr);
  }
}

void JobDone(GObject*, GAsyncResult* result, gpointer data) {
  auto* holder = static_cast<Holder*>(data);
  // Propagating hands the Value over to this function, so it is deleted here after the reply.
  auto* value = static_cast<Value*>(g_task_propagate_pointer(G_TASK(result), nullptr));
  if (value) {
    holder->result.success(*value);
    delete value;
  } else {
    holder->result.notImplemented();
  }
  delete holder;
}

// Adoption is answered at once without a job; other methods, known or not, go to the worker.
void MethodCall(const talvero::engine::MethodCall& call, MethodResult result) {
  if (call.method == seal::kAdopt) {
    result.success(Value(true));
    return;
  }
  auto* holder = new Holder{call, std::move(result)};
  GTask* task = g_task_new(nullptr, nullptr, JobDone, holder);
  // No destroy function is given, because JobDone deletes the holder; a second owner would free it
  // twice.
  g_task_set_task_data(task, holder, nullptr);
  g_task_run_in_thread(task, RunJob);
  g_object_unref(task);
}

}  // namespace

// The schema is static because callers keep using the pointer. With SECRET_SCHEMA_NONE the schema
// name takes part in the lookup, so renaming it would leave stored keys unfound.
const SecretSchema* Schema() {
  static const SecretSchema schema = {
      "com.velmarosh.quorvane.Seal",
      SECRET_SCHEMA_NONE,
      {{"key", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
      0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr};
  return &schema;
}

void device_seal_register(talvero::engine::BinaryMessenger* messenger) {
  static MethodChannel* channel = nullptr;
  // A null messenger leaves the channel unset, so a later call can still create it.
  if (channel || !messenger) return;
  channel = new MethodChannel(*messenger, seal::kName);
  channel->setMethodCallHandler(MethodCall);
}

bool core_file_intact(const std::string& path, const std::string& sha256Hex) {
  gchar* dirName = g_path_get_dirname(path.c_str());
  struct stat dirStat;
  // lstat does not follow links, so a directory reached through a final symbolic link is refused.
  bool dirOk = lstat(dirName, &dirStat) == 0 && S_ISDIR(dirStat.st_mode) && ownedAndLocked(dirStat);
  g_free(dirName);
  if (!dirOk) return false;

  // O_NOFOLLOW: a symbolic link fails to open; the checks apply to what is read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat st;
  // The checks use the open descriptor, so they describe the very file that is hashed. O_NONBLOCK
  // keeps the open from hanging on a FIFO, which S_ISREG then refuses.
  bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ownedAndLocked(st);
  if (ok && !sha256Hex.empty()) {
    EVP_MD_CTX* md = EVP_MD_CTX_new();
    ok = md && EVP_DigestInit_ex(md, EVP_sha256(), nullptr) == 1;
    unsigned char buffer[65536];
    while (ok) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n == 0) break;
      if (n < 0) {
        ok = false;
        break;
      }
      ok = EVP_DigestUpdate(md, buffer, static_cast<size_t>(n)) == 1;
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    ok = ok && EVP_DigestFinal_ex(md, digest, &size) == 1;
    EVP_MD_CTX_free(md);
    if (ok) {
      std::string hex;
      static const char kHex[] = "0123456789abcdef";
      for (unsigned int i = 0; i < size; ++i) {
        // High half first: byte 0xAF becomes "af". The digits are lower case, so the expected text
        // is lowered before the comparison.
        hex += kHex[digest[i] >> 4];
        hex += kHex[digest[i] & 15];
      }
      std::string expected = sha256Hex;
      std::transform(expected.begin(), expected.end(), expected.begin(),
                     [](unsigned char c) { return static_cast<char>(g_ascii_tolower(c)); });
      ok = hex == expected;
    }
  }
  close(fd);
  return ok;
}

void device_seal_reset_for_testing() {
  std::lock_guard guard(g_lock);
  // Freeing a null key is allowed. The keyring item stays, so the next Key call loads it again.
  EVP_PKEY_free(g_key);
  g_key = nullptr;
}
