// Reading a certificate's names without a TLS library: the root set finds a
// chain's anchor by them, so they must match OpenSSL's reading byte for byte.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <string>

#include "certificate_names.h"
#include "test_pki.h"

namespace {

using lumora::probe::certificate_names;

std::string der_of(X509* cert) {
  unsigned char* bytes = nullptr;
  const int size = i2d_X509(cert, &bytes);
  std::string der(reinterpret_cast<char*>(bytes), size);
  OPENSSL_free(bytes);
  return der;
}

std::string der_of(const X509_NAME* name) {
  unsigned char* bytes = nullptr;
  const int size = i2d_X509_NAME(name, &bytes);
  std::string der(reinterpret_cast<char*>(bytes), size);
  OPENSSL_free(bytes);
  return der;
}

TEST(CertificateNames, MatchOpenSslsReading) {
  const probe_test::TestCa ca("Names Test CA");
  const probe_test::Identity leaf = ca.issue({{"site.test"}, {}});
  for (X509* cert : {ca.identity().cert.get(), leaf.cert.get()}) {
    const std::string der = der_of(cert);  // the names view into it
    const auto names = certificate_names(der);
    ASSERT_TRUE(names);
    EXPECT_EQ(names->issuer, der_of(X509_get_issuer_name(cert)));
    EXPECT_EQ(names->subject, der_of(X509_get_subject_name(cert)));
  }
  const std::string leaf_der = der_of(leaf.cert.get()), ca_der = der_of(ca.identity().cert.get());
  EXPECT_EQ(certificate_names(leaf_der)->issuer, certificate_names(ca_der)->subject);
}

TEST(CertificateNames, RefuseAnythingButOneWholeCertificate) {
  const probe_test::TestCa ca("Names Test CA");
  const std::string der = der_of(ca.identity().cert.get());
  const std::string cases[] = {
      "",
      std::string("\x30\x00", 2),
      der.substr(0, der.size() - 1),   // cut short
      der + '\0',                      // trailing bytes
      std::string("\x31") + der.substr(1),  // a SET, not a SEQUENCE
      der.substr(0, 1) + "\x80" + der.substr(2),  // indefinite length
  };
  for (const std::string& bytes : cases) EXPECT_FALSE(certificate_names(bytes)) << bytes.size() << " bytes";
}

}  // namespace
