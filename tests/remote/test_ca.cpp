// See test_ca.h.
#include "remote/test_ca.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <atomic>
#include <cstdio>
#include <stdexcept>

namespace remote_testing {
namespace {

// The caller owns the key and must release it with EVP_PKEY_free.
EVP_PKEY* new_key() {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  if (key == nullptr) throw std::runtime_error("EVP_EC_gen failed");
  return key;
}

// The certificate must already hold its public key, because the "hash" key identifier is computed
// from it. For a self-signed certificate issuer and cert are the same object.
void add_extension(X509* cert, X509* issuer, int nid, const char* value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value);
  if (ext == nullptr) throw std::runtime_error("bad extension");
  // X509_add_ext stores a copy, so the extension made here is still ours to free.
  X509_add_ext(cert, ext, -1);
  X509_EXTENSION_free(ext);
}

// Gives back an unsigned certificate owned by the caller. Extensions have to be added before
// signing, as the signature covers them. A null issuer makes the certificate name itself as
// issuer.
X509* new_cert(EVP_PKEY* subject_key, const std::string& common_name, X509* issuer, EVP_PKEY* issuer_key) {
  static std::atomic<long> serial{1};
  X509* cert = X509_new();
  // Versions count from zero, so 2 means X.509 v3, the version that allows extensions.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial++);
  // Valid from an hour ago, which tolerates small clock differences, until a day from now.
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
  X509_set_pubkey(cert, subject_key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(common_name.c_str()),
                             -1, -1, 0);
  X509_set_issuer_name(cert, issuer != nullptr ? X509_get_subject_name(issuer) : name);
  return cert;
}

// Writes whichever of the two is not null; the key goes out unencrypted.
void write_pem(const std::filesystem::path& file, X509* cert, EVP_PKEY* key) {
  FILE* out = std::fopen(file.c_str(), "w");
  if (out == nullptr) throw std::runtime_error("cannot write " + file.string());
  if (cert != nullptr) PEM_write_X509(out, cert);
  if (key != nullptr) PEM_write_PrivateKey(out, key, nullptr, nullptr, 0, nullptr, nullptr);
  std::fclose(out);
}

}  // namespace

TestCa::TestCa(const std::filesystem::path& folder, const std::string& name)
    : folder_(folder), name_(name), ca_pem_(folder / (name + "-ca.pem")) {
  EVP_PKEY* key = new_key();
  X509* cert = new_cert(key, name + " test CA", nullptr, key);
  add_extension(cert, cert, NID_basic_constraints, "critical,CA:TRUE");
  add_extension(cert, cert, NID_key_usage, "critical,keyCertSign,cRLSign");
  // Needed by issue(): the authority key identifier of each server certificate is copied from this
  // one.
  add_extension(cert, cert, NID_subject_key_identifier, "hash");
  X509_sign(cert, key, EVP_sha256());
  // Only the certificate is written; the CA key stays in memory for issue().
  write_pem(ca_pem_, cert, nullptr);
  key_ = key;
  cert_ = cert;
}

TestCa::~TestCa() {
  X509_free(static_cast<X509*>(cert_));
  EVP_PKEY_free(static_cast<EVP_PKEY*>(key_));
}

IssuedCert TestCa::issue(const std::string& dns_name) const {
  auto* ca_key = static_cast<EVP_PKEY*>(key_);
  auto* ca_cert = static_cast<X509*>(cert_);
  EVP_PKEY* key = new_key();
  X509* cert = new_cert(key, dns_name, ca_cert, ca_key);
  add_extension(cert, ca_cert, NID_basic_constraints, "critical,CA:FALSE");
  add_extension(cert, ca_cert, NID_subject_alt_name, ("DNS:" + dns_name).c_str());
  add_extension(cert, ca_cert, NID_ext_key_usage, "serverAuth");
  // "always" makes this fail if the CA certificate has no subject key identifier.
  add_extension(cert, ca_cert, NID_authority_key_identifier, "keyid:always");
  X509_sign(cert, ca_key, EVP_sha256());
  // For a CA named "one" and the host "localhost" this gives one-localhost.crt and
  // one-localhost.key. Issuing for the same host again overwrites both.
  IssuedCert issued{folder_ / (name_ + "-" + dns_name + ".crt"), folder_ / (name_ + "-" + dns_name + ".key")};
  write_pem(issued.cert_pem, cert, nullptr);
  write_pem(issued.key_pem, nullptr, key);
  X509_free(cert);
  EVP_PKEY_free(key);
  return issued;
}

}  // namespace remote_testing
