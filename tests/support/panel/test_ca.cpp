/*
 * Creates a short-lived certificate chain in memory and returns it as PEM text. createFor() makes
 * the CA first, then a server certificate whose issuer name, key identifier and signature come
 * from that CA. Both go through newCert() for the common fields and addExtension() for the rest,
 * and are signed last because the signature covers everything set before it. OpenSSL failures
 * surface as std::runtime_error through fail(), while the smart pointers release whatever was
 * built so far.
 */
#include "tests/support/panel/test_ca.h"

#include <openssl/bio.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <unistd.h>

namespace talvero::testsupport {
namespace {

// Carries the OpenSSL free function as a template argument, so the pointers need no stored
// deleter.
template <typename T, void (*F)(T*)>
struct Deleter {
  void operator()(T* p) const { F(p); }
};
using PkeyPtr = std::unique_ptr<EVP_PKEY, Deleter<EVP_PKEY, EVP_PKEY_free>>;
using X509Ptr = std::unique_ptr<X509, Deleter<X509, X509_free>>;
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using ExtPtr = std::unique_ptr<X509_EXTENSION, Deleter<X509_EXTENSION, X509_EXTENSION_free>>;

// Reports the oldest error in OpenSSL's queue for this thread.
[[noreturn]] void fail(const char* what) {
  char buf[256] = "";
  ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
  throw std::runtime_error(std::string("test CA: ") + what + ": " + buf);
}

// Fits only calls that return exactly 1 on success. X509_sign returns the signature size instead,
// so its callers test for a value above 0.
void check(int ok, const char* what) {
  if (ok != 1) fail(what);
}

PkeyPtr newKey() {
  PkeyPtr key(EVP_PKEY_Q_keygen(nullptr, nullptr, "EC", "P-256"));
  if (!key) fail("key generation");
  return key;
}

// The memory still belongs to the BIO, so the text is copied out by length before the BIO is
// freed.
std::string bioText(BIO* bio) {
  char* data = nullptr;
  long len = BIO_get_mem_data(bio, &data);
  return std::string(data, static_cast<size_t>(len));
}

std::string certToPem(X509* cert) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  check(PEM_write_bio_X509(bio.get(), cert), "PEM of certificate");
  return bioText(bio.get());
}

std::string keyToPem(EVP_PKEY* key) {
  BioPtr bio(BIO_new(BIO_s_mem()));
  // The null cipher and passphrase arguments leave the key unencrypted, so it loads without a
  // prompt.
  check(PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr), "PEM of key");
  return bioText(bio.get());
}

// The context lets values such as "hash" and "keyid:always" be computed from the certificates, so
// the subject's public key, and for the latter the issuer's key identifier, must already be set.
void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  ExtPtr ext(X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str()));
  if (!ext) fail("extension");
  check(X509_add_ext(cert, ext.get(), -1), "add extension");
}

// A certificate valid from a day ago for `days` days, with a random serial.
X509Ptr newCert(const std::string& commonName, EVP_PKEY* key, int days) {
  X509Ptr cert(X509_new());
  if (!cert) fail("X509_new");
  check(X509_set_version(cert.get(), X509_VERSION_3), "version");
  unsigned char serial[16];
  check(RAND_bytes(serial, sizeof serial), "serial");
  serial[0] &= 0x7f;  // keep it positive
  BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
  // Writes into the certificate's own serial field, so the result is not freed here.
  ASN1_INTEGER* asn = BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
  BN_free(bn);
  if (!asn) fail("serial");
  // Starting a day back tolerates clocks that run behind. The end is counted from now, so 30 days
  // gives a window of 31 in total.
  X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24L * 3600);
  X509_gmtime_adj(X509_getm_notAfter(cert.get()), static_cast<long>(days) * 24 * 3600);
  X509_NAME* name = X509_get_subject_name(cert.get());
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Talvero test"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  check(X509_set_pubkey(cert.get(), key), "public key");
  return cert;
}

}  // namespace

std::vector<std::string> TestCa::defaultDnsNames() {
  // A wildcard covers one label: the demo service pages' own subdomains
  // (files.assistant..., frame.assistant...) are named too.
  return {"panel.talvero.localhost", "*.talvero.localhost", "*.assistant.talvero.localhost",
          "*.image-studio.talvero.localhost"};
}

TestCa TestCa::create() { return createFor(defaultDnsNames()); }

TestCa TestCa::createFor(const std::vector<std::string>& dnsNames) {
  if (dnsNames.empty()) throw std::invalid_argument("test CA: no DNS names");

  PkeyPtr caKey = newKey();
  X509Ptr ca = newCert("Talvero test CA", caKey.get(), 30);
  // Issuer and subject are the same name, which makes this certificate self-issued.
  check(X509_set_issuer_name(ca.get(), X509_get_subject_name(ca.get())), "issuer");
  // A path length of 0 lets this CA sign end certificates but no further CAs.
  addExtension(ca.get(), ca.get(), NID_basic_constraints, "critical,CA:TRUE,pathlen:0");
  addExtension(ca.get(), ca.get(), NID_key_usage, "critical,keyCertSign,cRLSign");
  addExtension(ca.get(), ca.get(), NID_subject_key_identifier, "hash");
  if (X509_sign(ca.get(), caKey.get(), EVP_sha256()) <= 0) fail("sign CA");

  PkeyPtr serverKey = newKey();
  X509Ptr server = newCert(dnsNames.front(), serverKey.get(), 30);
  check(X509_set_issuer_name(server.get(), X509_get_subject_name(ca.get())), "issuer");
  addExtension(server.get(), ca.get(), NID_basic_constraints, "critical,CA:FALSE");
  addExtension(server.get(), ca.get(), NID_key_usage, "critical,digitalSignature");
  addExtension(server.get(), ca.get(), NID_ext_key_usage, "serverAuth");
  addExtension(server.get(), ca.get(), NID_subject_key_identifier, "hash");
  addExtension(server.get(), ca.get(), NID_authority_key_identifier, "keyid:always");
  std::string san;
  for (const auto& dns : dnsNames) san += "DNS:" + dns + ",";
  san += "IP:127.0.0.1,IP:::1";
  addExtension(server.get(), ca.get(), NID_subject_alt_name, san);
  if (X509_sign(server.get(), caKey.get(), EVP_sha256()) <= 0) fail("sign server certificate");

  // The CA key is not returned and is freed here, so nothing more can be signed by this CA.
  return TestCa{certToPem(ca.get()), certToPem(server.get()), keyToPem(serverKey.get())};
}

void TestCa::writeCaPem(const std::string& path) const {
  namespace fs = std::filesystem;
  fs::path target(path);
  if (target.has_parent_path()) fs::create_directories(target.parent_path());
  // The temporary file sits beside the target because a rename replaces a file atomically only
  // within one filesystem. The process id keeps concurrent processes from sharing it.
  fs::path tmp = target;
  tmp += ".tmp" + std::to_string(::getpid());
  {
    std::ofstream out(tmp, std::ios::binary | std::ios::trunc);
    out << caPem;
    // Closing first flushes the buffer, so a late write error is seen by the check below.
    out.close();
    if (!out) throw std::runtime_error("test CA: cannot write " + tmp.string());
  }
  std::error_code ec;
  fs::rename(tmp, target, ec);
  if (ec) {
    fs::remove(tmp);
    throw std::runtime_error("test CA: cannot write " + path + ": " + ec.message());
  }
}

}  // namespace talvero::testsupport
