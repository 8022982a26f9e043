#include "response_head.h"

#include <libsoup/soup.h>

namespace lumora::probe {
namespace {

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first Location header's value as the bytes came: the parser's own
// copy of a value is not the raw bytes when they are not UTF-8.
std::optional<std::string> first_location(std::string_view head) {
  constexpr std::string_view kName = "location:";
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  for (std::size_t start = head.find('\n'); start != std::string_view::npos;) {
    const std::size_t end = head.find('\n', start + 1);
    std::string_view line = head.substr(start + 1, end == std::string_view::npos ? end : end - start - 1);
    start = end;
    if (line.size() < kName.size()) continue;
    bool named = true;
    for (std::size_t i = 0; i < kName.size() && named; ++i) named = lower(line[i]) == kName[i];
    if (!named) continue;
    line.remove_prefix(kName.size());
    while (!line.empty() && blank(line.front())) line.remove_prefix(1);
    while (!line.empty() && blank(line.back())) line.remove_suffix(1);
    return std::string(line);
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::size_t> head_length(std::string_view bytes) {
  // Lines may end in a bare LF, as HTTP/1.1 allows a recipient to accept.
  for (std::size_t at = bytes.find('\n'); at != std::string_view::npos;
       at = bytes.find('\n', at + 1)) {
    const std::string_view rest = bytes.substr(at + 1);
    if (rest.starts_with("\n")) return at + 2;
    if (rest.starts_with("\r\n")) return at + 3;
  }
  return std::nullopt;
}

std::optional<ResponseHead> parse_head(std::string_view head) {
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  SoupHTTPVersion version{};
  guint status = 0;
  const bool valid = soup_headers_parse_response(head.data(), static_cast<int>(head.size()),
                                                 headers, &version, &status, nullptr);
  std::optional<ResponseHead> result;
  if (valid) {
    result.emplace();
    result->status = static_cast<int>(status);
    result->location = first_location(head);
  }
  soup_message_headers_unref(headers);
  return result;
}

}  // namespace lumora::probe
