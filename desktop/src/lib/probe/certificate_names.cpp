/*
 * Reads a certificate's DER by hand, with one take() helper peeling tag-length-value elements off
 * the front of a string_view. signed_fields checks the outer three-part structure and skips the
 * to-be-signed fields up to the subject. certificate_names stops there, while subject_alt_names
 * goes on past the public key to scan the extensions. Every result views into the caller's buffer,
 * which must outlive it.
 */
#include "certificate_names.h"

namespace lumora::probe {
namespace {

constexpr unsigned char kSequence = 0x30;
constexpr unsigned char kInteger = 0x02;
constexpr unsigned char kBitString = 0x03;
constexpr unsigned char kVersionTag = 0xa0;  // [0] EXPLICIT, in the to-be-signed part
constexpr unsigned char kExtensionsTag = 0xa3;  // [3] EXPLICIT, last in the to-be-signed part
constexpr unsigned char kObjectId = 0x06;
constexpr unsigned char kBoolean = 0x01;
constexpr unsigned char kOctetString = 0x04;
constexpr unsigned char kDnsNameTag = 0x82;    // GeneralName [2] IMPLICIT IA5String
constexpr unsigned char kIpAddressTag = 0x87;  // GeneralName [7] IMPLICIT OCTET STRING
constexpr std::string_view kSubjectAltNameOid = "\x55\x1d\x11";  // 2.5.29.17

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
  // Low five bits all set mark the multi-byte tag form, which is refused.
  if ((tag & 0x1f) == 0x1f) return std::nullopt;
  std::size_t length = static_cast<unsigned char>(input[1]);
  std::size_t header = 2;
  // Long form: the low seven bits count the length octets that follow. For example, 0x82 0x01 0x2c
  // gives octets 2, length 300 and header 4. Zero octets (indefinite length) and more than 4
  // octets are refused.
  if (length & 0x80) {
    const std::size_t octets = length & 0x7f;
    if (octets == 0 || octets > 4 || input.size() < 2 + octets) return std::nullopt;
    length = 0;
    for (std::size_t i = 0; i < octets; ++i) length = (length << 8) | static_cast<unsigned char>(input[2 + i]);
    header += octets;
  }
  // The check above ensures header is at most input.size(), so this subtraction cannot wrap. A
  // declared length longer than what remains is refused.
  if (input.size() - header < length) return std::nullopt;
  Element element{tag, input.substr(header, length), input.substr(0, header + length)};
  input.remove_prefix(header + length);
  return element;
}

// Refuses an element of another tag, but `input` has been advanced past it even then.
std::optional<Element> take(std::string_view& input, unsigned char tag) {
  auto element = take(input);
  if (!element || element->tag != tag) return std::nullopt;
  return element;
}

// The to-be-signed part's fields up to the subject, and what follows it.
struct SignedFields {
  CertificateNames names;
  std::string_view rest;  // the public key, then optional unique IDs and extensions
};

std::optional<SignedFields> signed_fields(std::string_view der) {
  const auto certificate = take(der, kSequence);
  // The certificate must be the whole input; trailing bytes are refused.
  if (!certificate || !der.empty()) return std::nullopt;
  std::string_view parts = certificate->contents;
  const auto signed_part = take(parts, kSequence);
  // Exactly three parts: the to-be-signed sequence, the signature algorithm sequence and the
  // signature bit string.
  if (!signed_part || !take(parts, kSequence) || !take(parts, kBitString) || !parts.empty()) return std::nullopt;

  std::string_view fields = signed_part->contents;
  // The version is optional, so it is skipped only when its tag comes first; a malformed version
  // still fails.
  if (!fields.empty() && static_cast<unsigned char>(fields[0]) == kVersionTag && !take(fields)) return std::nullopt;
  if (!take(fields, kInteger) || !take(fields, kSequence)) return std::nullopt;  // serial, algorithm
  const auto issuer = take(fields, kSequence);
  if (!issuer || !take(fields, kSequence)) return std::nullopt;  // validity
  const auto subject = take(fields, kSequence);
  if (!subject) return std::nullopt;
  // Issuer and subject keep their whole encoding, tag and length included; `fields` now starts at
  // the public key.
  return SignedFields{{issuer->whole, subject->whole}, fields};
}

// The GeneralNames of a subjectAltName extension's value.
bool read_alt_names(std::string_view value, AltNames& names) {
  const auto list = take(value, kSequence);
  // One GeneralNames sequence must fill the value exactly. Entries of other kinds are skipped, but
  // any entry that fails to parse fails the whole list.
  if (!list || !value.empty()) return false;
  for (std::string_view entries = list->contents; !entries.empty();) {
    const auto entry = take(entries);
    if (!entry) return false;
    if (entry->tag == kDnsNameTag) names.dns.push_back(entry->contents);
    if (entry->tag == kIpAddressTag) names.ips.push_back(entry->contents);
  }
  return true;
}

}  // namespace

std::optional<CertificateNames> certificate_names(std::string_view der) {
  const auto fields = signed_fields(der);
  if (!fields) return std::nullopt;
  return fields->names;
}

std::optional<AltNames> subject_alt_names(std::string_view der) {
  const auto fields = signed_fields(der);
  if (!fields) return std::nullopt;
  AltNames names;
  std::string_view rest = fields->rest;
  // The public key sequence is required even though only what follows it is read.
  if (!take(rest, kSequence)) return std::nullopt;  // the public key
  while (!rest.empty()) {
    const auto field = take(rest);  // unique IDs, then the extensions
    if (!field) return std::nullopt;
    // Unique IDs, or any element without the extensions tag, are passed over.
    if (field->tag != kExtensionsTag) continue;
    std::string_view wrapped = field->contents;
    const auto extensions = take(wrapped, kSequence);
    if (!extensions || !wrapped.empty()) return std::nullopt;
    for (std::string_view list = extensions->contents; !list.empty();) {
      const auto extension = take(list, kSequence);
      if (!extension) return std::nullopt;
      std::string_view parts = extension->contents;
      const auto oid = take(parts, kObjectId);
      if (!oid) return std::nullopt;
      // The critical flag is optional and its value is unused, but when present it must still
      // parse.
      if (!parts.empty() && static_cast<unsigned char>(parts[0]) == kBoolean && !take(parts)) return std::nullopt;
      const auto value = take(parts, kOctetString);
      if (!value || !parts.empty()) return std::nullopt;
      // Every extension is parsed, so a malformed unrelated one fails the whole result. Several
      // subjectAltName extensions all add to the same lists.
      if (oid->contents == kSubjectAltNameOid && !read_alt_names(value->contents, names)) return std::nullopt;
    }
  }
  return names;
}

}  // namespace lumora::probe
