// A throw-away certificate authority for tests and the demo run.
//
// TestCa::create() makes a fresh CA (EC P-256 key, self-signed) and a server
// certificate signed by it for the names of defaultDnsNames()
// (panel.talvero.localhost, *.talvero.localhost, and the service pages'
// subdomains *.assistant.talvero.localhost and *.image-studio.talvero.localhost)
// and the addresses 127.0.0.1 and ::1. Every call makes a new, unrelated CA,
// so a test that needs a server whose CA the client was not given makes two.
#pragma once

#include <string>
#include <vector>

namespace talvero::testsupport {

struct TestCa {
  std::string caPem;    // the CA certificate (what a client is told to trust)
  std::string certPem;  // the server certificate, signed by the CA
  std::string keyPem;   // the server's private key (PKCS#8)

  // DNS names of the default server certificate (the addresses 127.0.0.1 and ::1
  // are always added).
  static std::vector<std::string> defaultDnsNames();

  // A new CA and a server certificate for the default names.
  static TestCa create();
  // The same for other DNS names.
  static TestCa createFor(const std::vector<std::string>& dnsNames);

  // Writes caPem to `path` (through a temporary file and a rename, so a
  // reader never sees half a file). Throws std::runtime_error on failure.
  void writeCaPem(const std::string& path) const;
};

}  // namespace talvero::testsupport
