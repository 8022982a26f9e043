// The names read from a peer's certificate without a TLS library: any
// bytes a peer sends are read without reading past them, what is read
// views into the bytes themselves, and the alternative names are found
// only in a certificate whose issuer and subject read too.
#include <cstddef>
#include <cstdint>

#include "certificate_names.h"
#include "check.h"

namespace {

bool inside(std::string_view part, std::string_view whole) {
  return part.data() >= whole.data() && part.data() + part.size() <= whole.data() + whole.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view der(reinterpret_cast<const char*>(data), size);
  const auto names = lumora::probe::certificate_names(der);
  if (names) {
    FUZZ_CHECK(inside(names->issuer, der) && inside(names->subject, der));
    FUZZ_CHECK(!names->issuer.empty() && names->issuer.front() == '\x30');
    FUZZ_CHECK(!names->subject.empty() && names->subject.front() == '\x30');
  }
  if (const auto alt = lumora::probe::subject_alt_names(der)) {
    FUZZ_CHECK(names);
    for (const std::string_view name : alt->dns) FUZZ_CHECK(inside(name, der));
    for (const std::string_view ip : alt->ips) FUZZ_CHECK(inside(ip, der));
  }
  return 0;
}
