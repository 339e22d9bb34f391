// A certificate authority made for one test run with the OpenSSL library,
// and server certificates it signs, written as PEM files.
#pragma once

#include <filesystem>
#include <string>

namespace remote_testing {

struct IssuedCert {
  std::filesystem::path cert_pem;
  std::filesystem::path key_pem;
};

class TestCa {
 public:
  // Writes `<folder>/<name>-ca.pem`.
  TestCa(const std::filesystem::path& folder, const std::string& name);
  ~TestCa();
  TestCa(const TestCa&) = delete;
  TestCa& operator=(const TestCa&) = delete;

  const std::filesystem::path& ca_pem() const { return ca_pem_; }
  // A server certificate for `dns_name` (its only subject alternative name).
  IssuedCert issue(const std::string& dns_name) const;

 private:
  std::filesystem::path folder_;
  std::string name_;
  std::filesystem::path ca_pem_;
  void* key_ = nullptr;   // EVP_PKEY
  void* cert_ = nullptr;  // X509
};

}  // namespace remote_testing
