// The OpenSSL entry points the program uses, opened on the first call.
//
// libcrypto alone took about a third of every process's start-up: its
// relocations (resolved at load, the library is linked with BIND_NOW) and
// its initialisation ran for each hook command agents start on every tool
// call, and those never hash or open a TLS connection. These definitions
// stand in for the libraries' own, as the libcurl ones do
// (curl_on_demand.cpp): the first call opens libssl.so.3 (which brings
// libcrypto.so.3) or libcrypto.so.3 and forwards to it.
//
// When a library cannot be opened, the TLS calls fail the way OpenSSL
// reports a failure (a null object, 0 or -1), so the remote console's error
// paths hold. A digest has no failure its callers could see, so there the
// process ends with a message naming the library rather than go on with a
// wrong value.
#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/sha.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "base/on_demand_library.h"

namespace {

base::OnDemandLibrary ssl_library{"libssl.so.3"};
base::OnDemandLibrary crypto_library{"libcrypto.so.3"};

[[noreturn]] void digest_unavailable(const char* name) {
  std::string text = std::string("cvn: ") + name + " is unavailable: " + crypto_library.file() + " could not be loaded";
  if (*crypto_library.error() != '\0') text += std::string(" (") + crypto_library.error() + ")";
  text += "\n";
  ssize_t ignored = ::write(STDERR_FILENO, text.data(), text.size());
  (void)ignored;
  std::_Exit(1);
}

}  // namespace

#define CVN_FORWARD(library, failure, name, ...) CVN_ON_DEMAND_FORWARD(library, failure, name, __VA_ARGS__)
#define CVN_FORWARD_VOID(library, name, ...) CVN_ON_DEMAND_FORWARD_VOID(library, name, __VA_ARGS__)

// A digest call: ends the process when the library is missing.
#define CVN_FORWARD_DIGEST(name, ...)                \
  CVN_ON_DEMAND_TARGET(crypto_library, name);        \
  if (target == nullptr) digest_unavailable(#name); \
  return target(__VA_ARGS__)

extern "C" {

// Digests and encodings (libcrypto).
int EVP_Digest(const void* data, size_t count, unsigned char* md, unsigned int* size, const EVP_MD* type,
               ENGINE* impl) {
  CVN_FORWARD_DIGEST(EVP_Digest, data, count, md, size, type, impl);
}
const EVP_MD* EVP_md5(void) { CVN_FORWARD_DIGEST(EVP_md5); }
const EVP_MD* EVP_sha1(void) { CVN_FORWARD_DIGEST(EVP_sha1); }
const EVP_MD* EVP_sha256(void) { CVN_FORWARD_DIGEST(EVP_sha256); }
EVP_MD_CTX* EVP_MD_CTX_new(void) { CVN_FORWARD_DIGEST(EVP_MD_CTX_new); }
void EVP_MD_CTX_free(EVP_MD_CTX* ctx) { CVN_FORWARD_VOID(crypto_library, EVP_MD_CTX_free, ctx); }
int EVP_DigestInit_ex(EVP_MD_CTX* ctx, const EVP_MD* type, ENGINE* impl) {
  CVN_FORWARD_DIGEST(EVP_DigestInit_ex, ctx, type, impl);
}
int EVP_DigestUpdate(EVP_MD_CTX* ctx, const void* d, size_t cnt) { CVN_FORWARD_DIGEST(EVP_DigestUpdate, ctx, d, cnt); }
int EVP_DigestFinal_ex(EVP_MD_CTX* ctx, unsigned char* md, unsigned int* s) {
  CVN_FORWARD_DIGEST(EVP_DigestFinal_ex, ctx, md, s);
}
unsigned char* SHA512(const unsigned char* d, size_t n, unsigned char* md) { CVN_FORWARD_DIGEST(SHA512, d, n, md); }
int EVP_EncodeBlock(unsigned char* t, const unsigned char* f, int n) { CVN_FORWARD_DIGEST(EVP_EncodeBlock, t, f, n); }

// Errors, memory and buffers (libcrypto).
void CRYPTO_free(void* ptr, const char* file, int line) { CVN_FORWARD_VOID(crypto_library, CRYPTO_free, ptr, file, line); }
void ERR_clear_error(void) { CVN_FORWARD_VOID(crypto_library, ERR_clear_error); }
unsigned long ERR_get_error(void) { CVN_FORWARD(crypto_library, 0, ERR_get_error); }
const char* ERR_reason_error_string(unsigned long e) {
  CVN_FORWARD(crypto_library, "libcrypto.so.3 could not be loaded", ERR_reason_error_string, e);
}
long BIO_ctrl(BIO* bp, int cmd, long larg, void* parg) { CVN_FORWARD(crypto_library, 0, BIO_ctrl, bp, cmd, larg, parg); }
size_t BIO_ctrl_pending(BIO* b) { CVN_FORWARD(crypto_library, 0, BIO_ctrl_pending, b); }
int BIO_free(BIO* a) { CVN_FORWARD(crypto_library, 0, BIO_free, a); }
int BIO_new_bio_pair(BIO** bio1, size_t writebuf1, BIO** bio2, size_t writebuf2) {
  CVN_FORWARD(crypto_library, 0, BIO_new_bio_pair, bio1, writebuf1, bio2, writebuf2);
}
int BIO_read(BIO* b, void* data, int dlen) { CVN_FORWARD(crypto_library, -1, BIO_read, b, data, dlen); }
int BIO_write(BIO* b, const void* data, int dlen) { CVN_FORWARD(crypto_library, -1, BIO_write, b, data, dlen); }

// Certificates (libcrypto).
X509* X509_STORE_CTX_get_current_cert(const X509_STORE_CTX* ctx) {
  CVN_FORWARD(crypto_library, nullptr, X509_STORE_CTX_get_current_cert, ctx);
}
int X509_STORE_CTX_get_error_depth(const X509_STORE_CTX* ctx) {
  CVN_FORWARD(crypto_library, 0, X509_STORE_CTX_get_error_depth, ctx);
}
void* X509_STORE_CTX_get_ex_data(const X509_STORE_CTX* ctx, int idx) {
  CVN_FORWARD(crypto_library, nullptr, X509_STORE_CTX_get_ex_data, ctx, idx);
}
// No answer is "does not match": a peer is never accepted unchecked.
int X509_check_host(X509* x, const char* chk, size_t chklen, unsigned int flags, char** peername) {
  CVN_FORWARD(crypto_library, -1, X509_check_host, x, chk, chklen, flags, peername);
}
int X509_check_ip_asc(X509* x, const char* ipasc, unsigned int flags) {
  CVN_FORWARD(crypto_library, -1, X509_check_ip_asc, x, ipasc, flags);
}

// TLS (libssl).
const SSL_METHOD* TLS_client_method(void) { CVN_FORWARD(ssl_library, nullptr, TLS_client_method); }
SSL_CTX* SSL_CTX_new(const SSL_METHOD* meth) { CVN_FORWARD(ssl_library, nullptr, SSL_CTX_new, meth); }
void SSL_CTX_free(SSL_CTX* ctx) { CVN_FORWARD_VOID(ssl_library, SSL_CTX_free, ctx); }
long SSL_CTX_ctrl(SSL_CTX* ctx, int cmd, long larg, void* parg) {
  CVN_FORWARD(ssl_library, 0, SSL_CTX_ctrl, ctx, cmd, larg, parg);
}
uint64_t SSL_CTX_set_options(SSL_CTX* ctx, uint64_t op) { CVN_FORWARD(ssl_library, 0, SSL_CTX_set_options, ctx, op); }
void* SSL_CTX_get_default_passwd_cb_userdata(SSL_CTX* ctx) {
  CVN_FORWARD(ssl_library, nullptr, SSL_CTX_get_default_passwd_cb_userdata, ctx);
}
void SSL_CTX_set_default_passwd_cb_userdata(SSL_CTX* ctx, void* u) {
  CVN_FORWARD_VOID(ssl_library, SSL_CTX_set_default_passwd_cb_userdata, ctx, u);
}
void* SSL_CTX_get_ex_data(const SSL_CTX* ssl, int idx) { CVN_FORWARD(ssl_library, nullptr, SSL_CTX_get_ex_data, ssl, idx); }
int SSL_CTX_set_ex_data(SSL_CTX* ssl, int idx, void* data) {
  CVN_FORWARD(ssl_library, 0, SSL_CTX_set_ex_data, ssl, idx, data);
}
SSL_verify_cb SSL_CTX_get_verify_callback(const SSL_CTX* ctx) {
  CVN_FORWARD(ssl_library, nullptr, SSL_CTX_get_verify_callback, ctx);
}
void SSL_CTX_set_verify(SSL_CTX* ctx, int mode, SSL_verify_cb callback) {
  CVN_FORWARD_VOID(ssl_library, SSL_CTX_set_verify, ctx, mode, callback);
}
int SSL_CTX_set_default_verify_paths(SSL_CTX* ctx) { CVN_FORWARD(ssl_library, 0, SSL_CTX_set_default_verify_paths, ctx); }
SSL* SSL_new(SSL_CTX* ctx) { CVN_FORWARD(ssl_library, nullptr, SSL_new, ctx); }
void SSL_free(SSL* ssl) { CVN_FORWARD_VOID(ssl_library, SSL_free, ssl); }
long SSL_ctrl(SSL* ssl, int cmd, long larg, void* parg) { CVN_FORWARD(ssl_library, 0, SSL_ctrl, ssl, cmd, larg, parg); }
void SSL_set_bio(SSL* s, BIO* rbio, BIO* wbio) { CVN_FORWARD_VOID(ssl_library, SSL_set_bio, s, rbio, wbio); }
void* SSL_get_ex_data(const SSL* ssl, int idx) { CVN_FORWARD(ssl_library, nullptr, SSL_get_ex_data, ssl, idx); }
int SSL_set_ex_data(SSL* ssl, int idx, void* data) { CVN_FORWARD(ssl_library, 0, SSL_set_ex_data, ssl, idx, data); }
int SSL_get_ex_data_X509_STORE_CTX_idx(void) { CVN_FORWARD(ssl_library, -1, SSL_get_ex_data_X509_STORE_CTX_idx); }
int SSL_get_verify_mode(const SSL* s) { CVN_FORWARD(ssl_library, 0, SSL_get_verify_mode, s); }
void SSL_set_verify(SSL* s, int mode, SSL_verify_cb callback) {
  CVN_FORWARD_VOID(ssl_library, SSL_set_verify, s, mode, callback);
}
int SSL_connect(SSL* ssl) { CVN_FORWARD(ssl_library, -1, SSL_connect, ssl); }
int SSL_accept(SSL* ssl) { CVN_FORWARD(ssl_library, -1, SSL_accept, ssl); }
int SSL_read(SSL* ssl, void* buf, int num) { CVN_FORWARD(ssl_library, -1, SSL_read, ssl, buf, num); }
int SSL_write(SSL* ssl, const void* buf, int num) { CVN_FORWARD(ssl_library, -1, SSL_write, ssl, buf, num); }
int SSL_shutdown(SSL* s) { CVN_FORWARD(ssl_library, -1, SSL_shutdown, s); }
int SSL_get_shutdown(const SSL* ssl) { CVN_FORWARD(ssl_library, 0, SSL_get_shutdown, ssl); }
int SSL_get_error(const SSL* s, int ret_code) { CVN_FORWARD(ssl_library, SSL_ERROR_SSL, SSL_get_error, s, ret_code); }

}  // extern "C"
