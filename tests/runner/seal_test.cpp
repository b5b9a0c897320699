// The seal channel against the session's real keyring.
#include "runner/device_seal.h"

#include <gtest/gtest.h>
#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/rsa.h>
#include <openssl/x509.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <set>

#include "engine/method_channel.h"

using namespace talvero::engine;

namespace {

void spinUntil(const std::function<bool()>& done, int seconds = 60) {
  // The monotonic clock counts microseconds, so 60 seconds add 60000000, and setting the wall
  // clock does not move the deadline.
  const gint64 deadline = g_get_monotonic_time() + seconds * G_USEC_PER_SEC;
  while (!done() && g_get_monotonic_time() < deadline) g_main_context_iteration(nullptr, TRUE);
}

std::string b64(const std::vector<unsigned char>& bytes) {
  gchar* t = g_base64_encode(bytes.data(), bytes.size());
  std::string s = t;
  g_free(t);
  return s;
}

std::vector<unsigned char> unb64(const std::string& text) {
  gsize n = 0;
  guchar* d = g_base64_decode(text.c_str(), &n);
  std::vector<unsigned char> out(d, d + n);
  g_free(d);
  return out;
}

// Each test starts without a stored key and with the seal code reset, so the first call that needs
// a key has to load or create one.
class SealTest : public testing::Test {
 protected:
  void SetUp() override {
    device_seal_register(&platformMessenger());
    clearKeyring();
    device_seal_reset_for_testing();
  }

  static void clearKeyring() {
    // This removes matching items from the session's own keyring, so the tests need a session
    // whose stored key may be lost. Errors are ignored, which lets SetUp() pass in the child run
    // that has no keyring.
    secret_password_clear_sync(Schema(), nullptr, nullptr, "key", kKeyId, nullptr);
  }

  // Secrets stored under the device key's attribute.
  static std::vector<std::string> storedKeys() {
    std::vector<std::string> out;
    // SECRET_SEARCH_ALL makes the search return every match instead of the first, so a test can
    // notice a second key; the other flags unlock the items and load their secrets.
    GList* items = secret_password_search_sync(
        Schema(), static_cast<SecretSearchFlags>(SECRET_SEARCH_ALL | SECRET_SEARCH_UNLOCK |
                                                 SECRET_SEARCH_LOAD_SECRETS),
        nullptr, nullptr, "key", kKeyId, nullptr);
    for (GList* l = items; l; l = l->next) {
      auto* item = SECRET_RETRIEVABLE(l->data);
      SecretValue* value = secret_retrievable_retrieve_secret_sync(item, nullptr, nullptr);
      if (value) {
        out.emplace_back(secret_value_get_text(value));
        secret_value_unref(value);
      }
    }
    g_list_free_full(items, g_object_unref);
    return out;
  }

  // Turns the asynchronous channel call into a blocking one by running the main loop until the
  // reply arrives. With no reply in 60 seconds the test is marked failed and a default response is
  // returned.
  static MethodResponse call(const std::string& method, Value args = {}) {
    MethodChannel channel(messenger(), talvero::channels::seal::kName);
    std::optional<MethodResponse> response;
    channel.invokeMethod(method, std::move(args), [&](MethodResponse r) { response = std::move(r); });
    spinUntil([&] { return response.has_value(); });
    EXPECT_TRUE(response.has_value()) << method;
    return response.value_or(MethodResponse{});
  }

  // Requires a success response. A refused "open" also counts as success: it answers a null value.
  static Value answer(const std::string& method, Value args = {}) {
    MethodResponse r = call(method, std::move(args));
    EXPECT_EQ(r.kind, MethodResponse::Kind::success) << method;
    return r.value;
  }
};

// Seals like the panel: RSA-OAEP (SHA-1) wrapped key, AES-256-GCM data.
struct Sealer {
  EVP_PKEY* pub = nullptr;

  explicit Sealer(const std::string& publicKeyB64) {
    auto der = unb64(publicKeyB64);
    const unsigned char* p = der.data();
    pub = d2i_PUBKEY(nullptr, &p, static_cast<long>(der.size()));
  }
  ~Sealer() { EVP_PKEY_free(pub); }

  std::string wrap(const std::vector<unsigned char>& key) const {
    EVP_PKEY_CTX* ctx = EVP_PKEY_CTX_new(pub, nullptr);
    EVP_PKEY_encrypt_init(ctx);
    EVP_PKEY_CTX_set_rsa_padding(ctx, RSA_PKCS1_OAEP_PADDING);
    // OAEP and its mask function each take a digest; the side that unwraps must use SHA-1 for both
    // or the unwrapping fails.
    EVP_PKEY_CTX_set_rsa_oaep_md(ctx, EVP_sha1());
    EVP_PKEY_CTX_set_rsa_mgf1_md(ctx, EVP_sha1());
    size_t n = 0;
    // Without an output buffer this call only reports the largest size needed, 256 bytes for a
    // 2048-bit key; the second call encrypts and sets the real length.
    EVP_PKEY_encrypt(ctx, nullptr, &n, key.data(), key.size());
    std::vector<unsigned char> out(n);
    EXPECT_EQ(EVP_PKEY_encrypt(ctx, out.data(), &n, key.data(), key.size()), 1);
    out.resize(n);
    EVP_PKEY_CTX_free(ctx);
    return b64(out);
  }

  // Returns ciphertext || tag.
  static std::vector<unsigned char> encrypt(const std::vector<unsigned char>& key,
                                            const std::vector<unsigned char>& iv,
                                            const std::string& plain, const std::string& aad) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The cipher is set first without key or IV, because the IV length has to be known before the
    // IV itself is passed.
    EVP_EncryptInit_ex(ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(iv.size()), nullptr);
    EVP_EncryptInit_ex(ctx, nullptr, nullptr, key.data(), iv.data());
    int len = 0;
    // A null output buffer marks the input as additional data: authenticated, not encrypted. It
    // has to go in before the plain text.
    EVP_EncryptUpdate(ctx, nullptr, &len, reinterpret_cast<const unsigned char*>(aad.data()),
                      static_cast<int>(aad.size()));
    // GCM keeps the length of the text, so "x" gives 1 + 16 = 17 bytes, and an empty text gives
    // the 16-byte tag alone.
    std::vector<unsigned char> out(plain.size() + 16);
    int total = 0;
    if (!plain.empty()) {
      EVP_EncryptUpdate(ctx, out.data(), &len, reinterpret_cast<const unsigned char*>(plain.data()),
                        static_cast<int>(plain.size()));
      total = len;
    }
    // Final adds no bytes in GCM but completes the tag, which can be fetched only afterwards.
    EVP_EncryptFinal_ex(ctx, out.data() + total, &len);
    EVP_CIPHER_CTX_ctrl(ctx, EVP_CTRL_GCM_GET_TAG, 16, out.data() + plain.size());
    EVP_CIPHER_CTX_free(ctx);
    return out;
  }
};

std::vector<unsigned char> randomBytes(size_t n) {
  std::vector<unsigned char> b(n);
  RAND_bytes(b.data(), static_cast<int>(n));
  return b;
}

TEST_F(SealTest, OpenCases) {
  Value pk = answer("publicKey");
  ASSERT_TRUE(pk.isString());
  Sealer sealer(pk.asString());
  ASSERT_NE(sealer.pub, nullptr);

  const std::string aad = "talvero-proxy-v1|42";
  const auto key = randomBytes(32);
  const auto iv = randomBytes(12);
  const std::string plain = R"({"server":"سرور","port":443})";
  const std::string wrapped = sealer.wrap(key);
  auto data = Sealer::encrypt(key, iv, plain, aad);
  auto badTag = data;
  badTag.back() ^= 1;
  const auto iv16 = randomBytes(16);
  const auto key16 = randomBytes(16);
  // What a reader of 32 bytes from the unwrapped 16 would use.
  auto key16Padded = key16;
  // 16 random bytes followed by 16 zeros. The case below encrypts with this key, so a reader that
  // skipped the length check would open it and return the text, and the null answer shows that the
  // length is checked.
  key16Padded.resize(32, 0);

  // k is base64 text already, while i and d are encoded here. With std::nullopt the map has no
  // "aad" entry at all, which differs from an entry of the wrong type.
  auto args = [&](const std::string& k, const std::vector<unsigned char>& i,
                  const std::vector<unsigned char>& d, std::optional<Value> a) {
    ValueMap m{{"key", k}, {"iv", b64(i)}, {"data", b64(d)}};
    if (a) m.emplace_back("aad", *a);
    return Value(std::move(m));
  };

  // An expected Value() means the call was refused, which comes back as a null answer, not as an
  // error. In the zero byte case the explicit length 5 puts all of ab, zero, cd into the encrypted
  // text, yet the answer ends at "ab".
  const struct {
    const char* what;
    Value arguments;
    Value expected;
  } cases[] = {
      {"valid", args(wrapped, iv, data, Value(aad)), Value(plain)},
      {"empty aad", args(wrapped, iv, Sealer::encrypt(key, iv, "x", ""), Value("")), Value("x")},
      {"tag only opens to empty", args(wrapped, iv, Sealer::encrypt(key, iv, "", aad), Value(aad)),
       Value("")},
      {"text ends at a zero byte",
       args(wrapped, iv, Sealer::encrypt(key, iv, std::string("ab\0cd", 5), aad), Value(aad)),
       Value("ab")},
      {"changed tag", args(wrapped, iv, badTag, Value(aad)), Value()},
      {"wrong aad", args(wrapped, iv, data, Value("talvero-proxy-v1|43")), Value()},
      {"missing aad", args(wrapped, iv, data, std::nullopt), Value()},
      {"aad not a string", args(wrapped, iv, data, Value(42)), Value()},
      {"16-byte iv", args(wrapped, iv16, Sealer::encrypt(key, iv16, plain, aad), Value(aad)),
       Value()},
      {"key unwraps to 16 bytes",
       args(sealer.wrap(key16), iv, Sealer::encrypt(key16Padded, iv, plain, aad), Value(aad)),
       Value()},
      {"key not wrapped for us", args(b64(randomBytes(256)), iv, data, Value(aad)), Value()},
      {"data shorter than a tag", args(wrapped, iv, randomBytes(15), Value(aad)), Value()},
      {"empty key", args("", iv, data, Value(aad)), Value()},
      {"list", Value::list({wrapped, b64(iv), b64(data), aad}), Value()},
      {"string", Value("open"), Value()},
      {"null", Value(), Value()},
  };
  for (const auto& c : cases) {
    MethodResponse r = call("open", c.arguments);
    EXPECT_EQ(r.kind, MethodResponse::Kind::success) << c.what;
    EXPECT_EQ(r.value, c.expected) << c.what;
  }

  EXPECT_EQ(call("noSuchMethod", Value(1)).kind, MethodResponse::Kind::notImplemented);
  EXPECT_EQ(answer("adopt", Value::map({{"x", 1}})), Value(true));
  EXPECT_EQ(answer("adopt"), Value(true));
  EXPECT_TRUE(answer("coreIntact").isBool());
}

TEST_F(SealTest, ConcurrentFirstCallsCreateOneKey) {
  // Sized once and not resized later, because the callbacks hold references to the slots.
  std::vector<std::optional<MethodResponse>> responses(8);
  MethodChannel channel(messenger(), talvero::channels::seal::kName);
  // The eight calls go out before the test waits for a reply, so they compete for the creation of
  // the first key.
  for (auto& slot : responses) {
    channel.invokeMethod("publicKey", {}, [&slot](MethodResponse r) { slot = std::move(r); });
  }
  spinUntil([&] {
    for (auto& r : responses) if (!r) return false;
    return true;
  });
  std::set<std::string> answers;
  for (auto& r : responses) {
    ASSERT_TRUE(r);
    ASSERT_TRUE(r->value.isString());
    answers.insert(r->value.asString());
  }
  EXPECT_EQ(answers.size(), 1u);
  auto stored = storedKeys();
  ASSERT_EQ(stored.size(), 1u);

  // The stored key is the one answered, and a new process would load it.
  device_seal_reset_for_testing();
  EXPECT_EQ(answer("publicKey"), Value(*answers.begin()));
  EXPECT_EQ(storedKeys(), stored);
}

TEST_F(SealTest, OpenBeforeAnyKeyStoresNothing) {
  // The sizes are those of a well-formed call: a 2048-bit RSA block, a 12-byte IV and more than a
  // 16-byte tag. The call is therefore not refused for its lengths, and still must not create a
  // key.
  Value args = Value::map({{"key", b64(randomBytes(256))},
                           {"iv", b64(randomBytes(12))},
                           {"data", b64(randomBytes(32))},
                           {"aad", ""}});
  EXPECT_EQ(answer("open", args), Value());
  EXPECT_TRUE(storedKeys().empty());
}

// The keyring unreachable at start: this test program runs itself twice with
// a session bus that does not exist; each run answers a key of its own and
// stores nothing, and the key works for the run (it opens what was sealed
// for it).
TEST_F(SealTest, WithoutAKeyringTheKeyLivesOnlyForTheRun) {
  // Set only for the child runs started below, so the child takes this branch and does not start
  // children itself.
  if (const char* out = g_getenv("TALVERO_SEAL_KEY_OUT")) {
    Value key = answer("publicKey");
    ASSERT_TRUE(key.isString());
    const auto aesKey = randomBytes(32), iv = randomBytes(12);
    const auto sealed = Sealer::encrypt(aesKey, iv, "only this run", "");
    Value args = Value::map({{"key", Sealer(key.asString()).wrap(aesKey)}, {"iv", b64(iv)},
                             {"data", b64(sealed)}, {"aad", ""}});
    ASSERT_EQ(answer("open", args), Value("only this run"));
    ASSERT_TRUE(g_file_set_contents(out, key.asString().c_str(), -1, nullptr));
    return;
  }
  const std::string tmp = g_getenv("TALVERO_TEST_TMP") ? g_getenv("TALVERO_TEST_TMP") : g_get_tmp_dir();
  g_mkdir_with_parents(tmp.c_str(), 0755);
  auto runWithoutKeyring = [&](int run) -> std::string {
    const std::string out = tmp + "/unreachable-key-" + std::to_string(run);
    GSubprocessLauncher* launcher = g_subprocess_launcher_new(G_SUBPROCESS_FLAGS_NONE);
    // No socket exists at this path, so the child cannot reach a session bus. The launcher changes
    // the child's environment alone; this process keeps its keyring.
    g_subprocess_launcher_setenv(launcher, "DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + tmp + "/no-bus").c_str(), TRUE);
    g_subprocess_launcher_setenv(launcher, "TALVERO_SEAL_KEY_OUT", out.c_str(), TRUE);
    gchar* self = g_file_read_link("/proc/self/exe", nullptr);
    GSubprocess* child = g_subprocess_launcher_spawn(launcher, nullptr, self,
        "--gtest_filter=SealTest.WithoutAKeyringTheKeyLivesOnlyForTheRun", nullptr);
    g_free(self);
    g_object_unref(launcher);
    EXPECT_NE(child, nullptr);
    if (!child) return {};
    // True only for exit status 0, so a failed assertion in the child fails the parent as well.
    EXPECT_TRUE(g_subprocess_wait_check(child, nullptr, nullptr)) << "run " << run << " failed";
    g_object_unref(child);
    gchar* text = nullptr;
    std::string key;
    if (g_file_get_contents(out.c_str(), &text, nullptr, nullptr)) key = text;
    g_free(text);
    return key;
  };
  const std::string first = runWithoutKeyring(1), second = runWithoutKeyring(2);
  ASSERT_FALSE(first.empty());
  ASSERT_FALSE(second.empty());
  EXPECT_NE(first, second) << "a key outlived its run";
  // This process still reaches the keyring, so it can see whether a child stored something.
  EXPECT_TRUE(storedKeys().empty());
}

TEST_F(SealTest, AnEcKeyInTheKeyringIsReplacedByRsa) {
  EVP_PKEY* ec = EVP_EC_gen("P-256");
  ASSERT_NE(ec, nullptr);
  unsigned char* der = nullptr;
  int n = i2d_PrivateKey(ec, &der);
  ASSERT_GT(n, 0);
  std::string text = b64(std::vector<unsigned char>(der, der + n));
  OPENSSL_free(der);
  EVP_PKEY_free(ec);
  // Stored as base64 of the DER form, like the key read back below, so it parses as a private key
  // and only its type is wrong.
  ASSERT_TRUE(secret_password_store_sync(Schema(), SECRET_COLLECTION_DEFAULT, kSealItemLabel,
                                         text.c_str(), nullptr, nullptr, "key", kKeyId, nullptr));

  Value pk = answer("publicKey");
  ASSERT_TRUE(pk.isString());
  Sealer sealer(pk.asString());
  ASSERT_NE(sealer.pub, nullptr);
  EXPECT_EQ(EVP_PKEY_get_base_id(sealer.pub), EVP_PKEY_RSA);
  EXPECT_EQ(EVP_PKEY_get_bits(sealer.pub), 2048);

  auto stored = storedKeys();
  ASSERT_EQ(stored.size(), 1u);
  auto priv = unb64(stored[0]);
  const unsigned char* p = priv.data();
  EVP_PKEY* kept = d2i_AutoPrivateKey(nullptr, &p, static_cast<long>(priv.size()));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(EVP_PKEY_get_base_id(kept), EVP_PKEY_RSA);
  // Compares the public parts, so a private key can be matched against the public one; 1 means
  // equal.
  EXPECT_EQ(EVP_PKEY_eq(kept, sealer.pub), 1);
  EVP_PKEY_free(kept);
}

// The proxy core check, on files made in the test's scratch folder.
class CoreIntactTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* tmp = g_getenv("TALVERO_TEST_TMP");
    ASSERT_NE(tmp, nullptr);
    dir_ = std::string(tmp) + "/core-" + std::to_string(g_random_int());
    ASSERT_EQ(g_mkdir_with_parents(dir_.c_str(), 0755), 0);
    // The umask can take bits from the mode given at creation; chmod() sets exactly 0755.
    chmod(dir_.c_str(), 0755);
    core_ = dir_ + "/TalveroCore";
    // The temporary stream closes at the end of the statement, so the content is in the file
    // before a check reads it.
    std::ofstream(core_) << "core";
    chmod(core_.c_str(), 0755);
  }
  std::string dir_, core_;
};

TEST_F(CoreIntactTest, AcceptsOnlyAnUntamperedFile) {
  gchar* real = g_compute_checksum_for_string(G_CHECKSUM_SHA256, "core", -1);
  const std::string realSha = real;
  g_free(real);

  EXPECT_TRUE(core_file_intact(core_, ""));
  EXPECT_TRUE(core_file_intact(core_, realSha));
  std::string upper = realSha;
  for (auto& c : upper) c = static_cast<char>(g_ascii_toupper(c));
  EXPECT_TRUE(core_file_intact(core_, upper));
  EXPECT_FALSE(core_file_intact(core_, std::string(64, '0')));
  EXPECT_FALSE(core_file_intact(dir_ + "/missing", ""));

  // From here one property is spoiled at a time and the mode is put back to 0755, so each refusal
  // has a single cause. 0775 adds the group's write bit, 0757 that of others.
  chmod(core_.c_str(), 0775);
  EXPECT_FALSE(core_file_intact(core_, "")) << "group-writable file";
  chmod(core_.c_str(), 0757);
  EXPECT_FALSE(core_file_intact(core_, "")) << "world-writable file";
  chmod(core_.c_str(), 0755);

  chmod(dir_.c_str(), 0775);
  EXPECT_FALSE(core_file_intact(core_, "")) << "group-writable folder";
  chmod(dir_.c_str(), 0755);

  std::string link = dir_ + "/Link";
  // The link leads to the file that passed above, so the refusal is due to the link itself.
  ASSERT_EQ(symlink(core_.c_str(), link.c_str()), 0);
  EXPECT_FALSE(core_file_intact(link, "")) << "symbolic link";

  std::string sub = dir_ + "/sub";
  mkdir(sub.c_str(), 0755);
  EXPECT_FALSE(core_file_intact(sub, "")) << "a folder";
}

}  // namespace
