// Reading a certificate's names without a TLS library: the root set finds a
// chain's anchor by them, so they must match OpenSSL's reading byte for byte.
#include <gtest/gtest.h>

#include <openssl/x509.h>

#include <string>

#include "certificate_names.h"
#include "test_pki.h"

namespace {

using lumora::probe::certificate_names;
using lumora::probe::subject_alt_names;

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

// The server names that a leaf's subjectAltName holds, as the probe's name
// check reads them: every dNSName and iPAddress entry, none without the
// extension.
TEST(SubjectAltNames, ReadEveryServerName) {
  const probe_test::TestCa ca("Names Test CA");
  const probe_test::Identity both = ca.issue({{"site.test", "*.other.test"}, {"127.0.0.3", "::1"}});
  const probe_test::Identity cn_only = ca.issue({{"site.test"}, {}}, {.alt_names = false});

  const std::string both_der = der_of(both.cert.get());
  const auto names = subject_alt_names(both_der);
  ASSERT_TRUE(names);
  EXPECT_EQ(names->dns, (std::vector<std::string_view>{"site.test", "*.other.test"}));
  EXPECT_EQ(names->ips, (std::vector<std::string_view>{std::string_view("\x7f\x00\x00\x03", 4),
                                                      std::string_view("\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\x01", 16)}));

  for (X509* cert : {cn_only.cert.get(), ca.identity().cert.get()}) {
    const std::string der = der_of(cert);
    const auto none = subject_alt_names(der);
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->dns.empty());
    EXPECT_TRUE(none->ips.empty());
  }
  EXPECT_FALSE(subject_alt_names(both_der.substr(0, both_der.size() - 1)));
}

}  // namespace
