#include "certificate_names.h"

namespace lumora::probe {
namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kVersionTag = 0xa0;  // [0] EXPLICIT, in the to-be-signed part

// One element of DER: `whole` is its tag, length and contents.
struct Element {
  unsigned char tag = 0;
  std::string_view contents;
  std::string_view whole;
};

// Takes the next element off the front of `input`. Single-byte tags and
// definite lengths only, as DER certificates use.
std::optional<Element> take(std::string_view& input) {
  if (input.size() < 2) return std::nullopt;
  const auto tag = static_cast<unsigned char>(input[0]);
  if ((tag & 0x1f) == 0x1f) return std::nullopt;
  std::size_t length = static_cast<unsigned char>(input[1]);
  std::size_t header = 2;
  if (length & 0x80) {
    const std::size_t octets = length & 0x7f;
    if (octets == 0 || octets > 4 || input.size() < 2 + octets) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<unsigned char>(input[2 + i]);
    header += octets;
  }
  if (input.size() - header < length) return std::nullopt;
  Element element{tag, input.substr(header, length), input.substr(0, header + length)};
  input.remove_prefix(header + length);
  return element;
}

std::optional<Element> take(std::string_view& input, unsigned char tag) {
  auto element = take(input);
  if (!element || element->tag != tag) return std::nullopt;
  return element;
}

}  // namespace

std::optional<CertificateNames> certificate_names(std::string_view der) {
  const auto certificate = take(der, kSequence);
  if (!certificate || !der.empty()) return std::nullopt;
  std::string_view parts = certificate->contents;
  const auto signed_part = take(parts, kSequence);
  if (!signed_part || !take(parts, kSequence) || !take(parts, kBitString) || !parts.empty()) return std::nullopt;

  std::string_view fields = signed_part->contents;
  if (!fields.empty() && static_cast<unsigned char>(fields[0]) == kVersionTag && !take(fields)) return std::nullopt;
  if (!take(fields, kInteger) || !take(fields, kSequence)) return std::nullopt;  // serial, algorithm
  const auto issuer = take(fields, kSequence);
  if (!issuer || !take(fields, kSequence)) return std::nullopt;  // validity
  const auto subject = take(fields, kSequence);
  if (!subject) return std::nullopt;
  return CertificateNames{issuer->whole, subject->whole};
}

}  // namespace lumora::probe
