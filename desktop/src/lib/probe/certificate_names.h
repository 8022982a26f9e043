// The issuer and subject names of an X.509 certificate, read straight from
// its DER so that finding a root by name needs no TLS library.
#pragma once

#include <optional>
#include <string_view>

namespace lumora::probe {

struct CertificateNames {
  std::string_view issuer;   // the Name element as DER, tag and length included
  std::string_view subject;  // likewise
};

// The names of `der`, viewing into it; nothing unless `der` is exactly one
// certificate's outer structure (to-be-signed part, algorithm, signature).
std::optional<CertificateNames> certificate_names(std::string_view der);

}  // namespace lumora::probe
