#include "settings.h"

#include <arpa/inet.h>
#include <openssl/evp.h>

#include <optional>
#include <string>

#include "probe.h"
#include "proxy.h"
#include "text.h"

namespace lumora::probe {
namespace {

// Sets options in order and stops at the first that curl refuses.
class Options {
 public:
  explicit Options(CURL* easy) : easy_(easy) {}
  template <typename Value>
  Options& set(CURLoption option, Value value) {
    if (result_ == CURLE_OK) result_ = curl_easy_setopt(easy_, option, value);
    return *this;
  }
  Options& also(CURLcode result) {
    if (result_ == CURLE_OK) result_ = result;
    return *this;
  }
  CURLcode result() const { return result_; }

 private:
  CURL* easy_;
  CURLcode result_ = CURLE_OK;
};

Slist list_of(const std::vector<std::string>& lines) {
  Slist list;
  for (const std::string& line : lines) {
    curl_slist* longer = curl_slist_append(list.get(), line.c_str());
    if (longer == nullptr) return nullptr;
    list.release();
    list.reset(longer);
  }
  return list;
}

// The address the site's certificate must be valid for, and the one curl
// is told to fetch: the fragment is never sent.
std::string without_fragment(const shell::Url& url) {
  const std::string& text = url.str();
  return text.substr(0, text.find('#'));
}

std::string proxy_address(const ProxyEndpoint& proxy) {
  static constexpr const char* kSchemes[] = {"http", "https", "socks4", "socks4a", "socks5", "socks5h"};
  const std::string host = proxy.host.find(':') == std::string::npos ? proxy.host : "[" + proxy.host + "]";
  return std::string(kSchemes[static_cast<int>(proxy.kind)]) + "://" + host + ":" + std::to_string(proxy.port);
}

// The host a connection for `request` goes to, under its connect-to
// entries (as curl reads them), without brackets.
std::string_view destination_host(const HopRequest& request) {
  const std::string_view host = without_brackets(request.url.host());
  const int port = request.url.port().value_or(request.url.scheme() == "https" ? 443 : 80);
  const std::string key = std::string(host) + ":" + std::to_string(port) + ":";
  for (const std::string& entry : request.connect_to) {
    if (entry.rfind(key, 0) != 0) continue;
    const std::string_view rest = std::string_view(entry).substr(key.size());
    const auto colon = rest.rfind(':');
    if (colon != std::string_view::npos) return without_brackets(rest.substr(0, colon));
  }
  return host;
}

bool is_ipv4_literal(std::string_view host) {
  in_addr address{};
  return inet_pton(AF_INET, std::string(host).c_str(), &address) == 1;
}

bool speaks_http(const ProxyEndpoint& proxy) {
  return proxy.kind == ProxyEndpoint::Kind::http || proxy.kind == ProxyEndpoint::Kind::https;
}

// Basic credentials for an HTTP proxy, as a header line of our own: curl
// would write its own line before User-Agent, where the probe's requests
// carry it after.
std::string proxy_authorization(const ProxyEndpoint& proxy) {
  const std::string pair = proxy.user.value_or("") + ":" + proxy.password.value_or("");
  std::string encoded(4 * ((pair.size() + 2) / 3) + 1, '\0');
  const int length = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(encoded.data()),
                                     reinterpret_cast<const unsigned char*>(pair.data()), static_cast<int>(pair.size()));
  encoded.resize(static_cast<std::size_t>(length));
  return "Proxy-Authorization: Basic " + encoded;
}

}  // namespace

CURLcode apply_settings(CURL* easy, const HopRequest& request, HopSettings& settings) {
  std::optional<ProxyEndpoint> proxy = request.proxy.empty() ? std::nullopt : parse_proxy(request.proxy);
  if (!request.proxy.empty() && !proxy) return CURLE_COULDNT_RESOLVE_PROXY;
  // SOCKS 4a names an address the SOCKS 4 way, which servers without 4a's
  // names (Dante) understand too; curl would send it as a name.
  if (proxy && proxy->kind == ProxyEndpoint::Kind::socks4a && is_ipv4_literal(destination_host(request))) {
    proxy->kind = ProxyEndpoint::Kind::socks4;
  }
  const bool https = request.url.scheme() == "https";

  // Exactly Host (curl's), User-Agent and Accept; no cookies (no cookie
  // engine is started), no Accept-Encoding (none is set, so nothing is
  // decompressed). curl adds Proxy-Connection to whatever goes to a proxy:
  // an empty value takes it out.
  settings.headers = list_of({"Accept: */*"});
  std::vector<std::string> to_proxy = {"Proxy-Connection:"};
  if (proxy && speaks_http(*proxy) && (proxy->user || proxy->password)) to_proxy.push_back(proxy_authorization(*proxy));
  settings.proxy_headers = list_of(to_proxy);
  if (!settings.headers || !settings.proxy_headers) return CURLE_OUT_OF_MEMORY;
  if (!request.connect_to.empty()) {
    settings.connect_to = list_of(request.connect_to);
    if (!settings.connect_to) return CURLE_OUT_OF_MEMORY;
  }

  // The handshakes this hop makes, in curl's order, and the names they
  // are checked for.
  settings.tls.roots = request.roots;
  if (proxy && proxy->kind == ProxyEndpoint::Kind::https) settings.tls.names.push_back(proxy->host);
  if (https) settings.tls.names.emplace_back(without_brackets(request.url.host()));

  constexpr long kModernTls = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
  Options options(easy);
  options.set(CURLOPT_URL, without_fragment(request.url).c_str())
      .set(CURLOPT_PROTOCOLS_STR, "http,https")
      // HTTP/1.1 alone: ALPN then offers "http/1.1" alone. A reply that is
      // not an HTTP/1.x head is an error, never HTTP/0.9.
      .set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1))
      .set(CURLOPT_HTTP09_ALLOWED, 0L)
      .set(CURLOPT_USERAGENT, std::string(kUserAgent).c_str())
      .set(CURLOPT_HTTPHEADER, settings.headers.get())
      .set(CURLOPT_PROXYHEADER, settings.proxy_headers.get())
      .set(CURLOPT_HEADEROPT, static_cast<long>(CURLHEADER_SEPARATE))
      // The exchange follows redirects by its own rules, hop by hop.
      .set(CURLOPT_FOLLOWLOCATION, 0L)
      // The deadline left to the exchange covers everything of this hop:
      // lookup, connect, proxy, handshake, request and head.
      .set(CURLOPT_TIMEOUT_MS, static_cast<long>(request.timeout.count()))
      // Nothing is shared with another probe: no cached name, connection,
      // TLS session or certificate store.
      .set(CURLOPT_DNS_CACHE_TIMEOUT, 0L)
      .set(CURLOPT_FRESH_CONNECT, 1L)
      .set(CURLOPT_FORBID_REUSE, 1L)
      .set(CURLOPT_SSL_SESSIONID_CACHE, 0L)
      .set(CURLOPT_CA_CACHE_TIMEOUT, 0L)
      // An abandoned transfer does not wait for its name lookup.
      .set(CURLOPT_QUICK_EXIT, 1L)
      .set(CURLOPT_NOSIGNAL, 1L)
      // TLS 1.2 and 1.3, refused in the handshake otherwise; the peer
      // checked, and its name (tls.h); the probe's roots alone, never the
      // machine's bundle or folder, for the site and an HTTPS proxy.
      .set(CURLOPT_SSLVERSION, kModernTls)
      .set(CURLOPT_PROXY_SSLVERSION, kModernTls)
      .set(CURLOPT_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_SSL_VERIFYHOST, 2L)
      .set(CURLOPT_PROXY_SSL_VERIFYPEER, 1L)
      .set(CURLOPT_PROXY_SSL_VERIFYHOST, 2L)
      // An intermediate is never an anchor, only a root.
      .set(CURLOPT_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN))
      .set(CURLOPT_PROXY_SSL_OPTIONS, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN))
      .set(CURLOPT_CAINFO, nullptr)
      .set(CURLOPT_CAPATH, nullptr)
      .set(CURLOPT_PROXY_CAINFO, nullptr)
      .set(CURLOPT_PROXY_CAPATH, nullptr)
      .also(check_tls_peers(easy, &settings.tls))
      // The proxy select_proxy() chose, or none; curl never reads the
      // environment itself ("" turns its own reading of *_proxy and
      // no_proxy off).
      .set(CURLOPT_PROXY, proxy ? proxy_address(*proxy).c_str() : "")
      .set(CURLOPT_NOPROXY, "")
      // A proxy's CONNECT reply is not the site's answer.
      .set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L)
      .set(CURLOPT_CONNECT_TO, settings.connect_to.get());
  if (proxy && !speaks_http(*proxy)) {
    if (proxy->user) options.set(CURLOPT_PROXYUSERNAME, proxy->user->c_str());
    if (proxy->password) options.set(CURLOPT_PROXYPASSWORD, proxy->password->c_str());
  }
  return options.result();
}

}  // namespace lumora::probe
