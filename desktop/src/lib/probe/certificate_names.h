// The issuer and subject names of an X.509 certificate, read straight from
// its DER so that finding a root by name needs no TLS library.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

namespace lumora::probe {

struct CertificateNames {
  std::string_view issuer;   // the Name element as DER, tag and length included
  std::string_view subject;  // likewise
};

// The names of `der`, viewing into it; nothing unless `der` is exactly one
// certificate's outer structure (to-be-signed part, algorithm, signature).
std::optional<CertificateNames> certificate_names(std::string_view der);

// The server names in a certificate's subjectAltName extension, viewing
// into its DER: dNSName entries as written, iPAddress entries as their 4
// or 16 bytes. Empty lists when it has no such extension; nothing when
// `der` is not one whole certificate or the extension does not parse.
struct AltNames {
  std::vector<std::string_view> dns;
  std::vector<std::string_view> ips;
};
std::optional<AltNames> subject_alt_names(std::string_view der);

}  // namespace lumora::probe
