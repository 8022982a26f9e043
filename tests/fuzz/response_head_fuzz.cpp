// Reading a response head off the wire, as a hop does: bytes in any
// pieces, interim heads skipped, the size cap, and the parser on whatever
// the scanner calls a head.
#include <cstddef>
#include <cstdint>
#include <string>

#include "check.h"
#include "response_head.h"

namespace {

// What the hop's scanner sees after each read: heads it finds, interim
// ones dropped, and the cap when none ends.
void scan_as_a_hop(std::string_view stream, std::size_t chunk) {
  std::string in;
  for (std::size_t at = 0; at < stream.size(); at += chunk) {
    in.append(stream.substr(at, chunk));
    while (const auto length = lumora::probe::head_length(in)) {
      FUZZ_CHECK(*length >= 2 && *length <= in.size());
      const std::string_view head = std::string_view(in).substr(0, *length);
      FUZZ_CHECK(head.ends_with("\n\n") || head.ends_with("\n\r\n"));
      // The first blank line: no shorter prefix is a head.
      FUZZ_CHECK(!lumora::probe::head_length(head.substr(0, *length - 1)));
      const auto parsed = lumora::probe::parse_head(head);
      if (!parsed) return;
      FUZZ_CHECK(parsed->status >= 100 && parsed->status <= 999);
      if (parsed->location) {
        FUZZ_CHECK(parsed->location->find('\n') == std::string::npos);
        FUZZ_CHECK(head.find(*parsed->location) != std::string_view::npos);
      }
      if (parsed->status >= 200) return;
      in.erase(0, *length);
    }
    if (in.size() > lumora::probe::kMaxHeadBytes) return;
    // A hop reads at most this much beyond the cap before it gives up.
    FUZZ_CHECK(in.size() <= lumora::probe::kMaxHeadBytes + chunk);
  }
}

}  // namespace

// The input: one byte for the read size, then the bytes the server sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::size_t chunk = 1 + data[0] % 64;
  const std::string_view stream(reinterpret_cast<const char*>(data + 1), size - 1);
  scan_as_a_hop(stream, chunk);
  scan_as_a_hop(stream, stream.size() + 1);  // all in one read
  // The parser alone, on whatever it is given as a whole head.
  if (const auto parsed = lumora::probe::parse_head(stream)) {
    FUZZ_CHECK(parsed->status >= 100 && parsed->status <= 999);
  }
  return 0;
}
