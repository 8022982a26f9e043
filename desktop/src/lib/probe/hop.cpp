#include "hop.h"

#include <openssl/ssl.h>

#include <memory>

#include "probe.h"
#include "transfer.h"

namespace lumora::probe {
namespace {

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

Slist make_slist(const std::vector<std::string>& items) {
  curl_slist* list = nullptr;
  for (const std::string& item : items) {
    curl_slist* grown = curl_slist_append(list, item.c_str());
    if (grown == nullptr) {
      curl_slist_free_all(list);
      return nullptr;
    }
    list = grown;
  }
  return Slist(list);
}

// What the transfer's callbacks write and what its option lists point at;
// kept alive by the transfer thread until the handle is gone.
struct HopState {
  CURL* easy = nullptr;
  Roots roots;
  Slist headers, proxy_headers, connect_to;
  HopResult result;
};

char lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_location_header(std::string_view line) {
  constexpr std::string_view kName = "location:";
  if (line.size() < kName.size()) return false;
  for (std::size_t i = 0; i < kName.size(); ++i) {
    if (lower(line[i]) != kName[i]) return false;
  }
  return true;
}

std::string header_value(std::string_view line) {
  line.remove_prefix(line.find(':') + 1);
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!line.empty() && blank(line.front())) line.remove_prefix(1);
  while (!line.empty() && blank(line.back())) line.remove_suffix(1);
  return std::string(line);
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* state = static_cast<HopState*>(user);
  const std::string_view line(data, size * count);
  if (line == "\r\n" || line == "\n") {
    long status = 0;
    curl_easy_getinfo(state->easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 200) {
      state->result.answered = true;
      state->result.status = status;
      // Stop at the end of the head: the verdict needs nothing more, and a
      // body (of a redirect too) may be slow or endless. libcurl then ends
      // the transfer with CURLE_WRITE_ERROR, which `answered` tells apart
      // from a real failure.
      return 0;
    }
    // An interim 1xx head; the real one follows.
    state->result.location.reset();
    return line.size();
  }
  if (is_location_header(line) && !state->result.location) {
    state->result.location = header_value(line);
  }
  return line.size();
}

// Nothing after a head is wanted; should libcurl ever hand over body bytes,
// refuse them so that the transfer ends.
size_t on_body(char*, size_t, size_t, void*) { return 0; }

int verify_against_roots(X509_STORE_CTX* verification, void* roots) {
  // The parsed roots are the only anchors: the context's own store, which
  // holds nothing of the machine's anyway, is not consulted for issuers.
  X509_STORE_CTX_set0_trusted_stack(verification, static_cast<const RootSet*>(roots)->anchors());
  return X509_verify_cert(verification);
}

CURLcode install_roots(CURL*, void* ssl_ctx, void* roots) {
  SSL_CTX_set_cert_verify_callback(static_cast<SSL_CTX*>(ssl_ctx), verify_against_roots, roots);
  return CURLE_OK;
}

// Applies every setting of a probe request; false if libcurl refuses one.
bool configure(CURL* easy, const HopRequest& request, HopState& state) {
  const std::string user_agent(kUserAgent);
  const long timeout_ms = static_cast<long>(request.timeout.count());
  bool ok = true;
  const auto set = [&](CURLoption option, auto value) {
    ok = ok && curl_easy_setopt(easy, option, value) == CURLE_OK;
  };
  set(CURLOPT_URL, request.url.str().c_str());
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_HTTPGET, 1L);
  set(CURLOPT_HTTP_VERSION, static_cast<long>(CURL_HTTP_VERSION_1_1));
  set(CURLOPT_HTTP09_ALLOWED, 0L);
  // Redirects are followed by the caller, hop by hop: libcurl's own
  // following differs in which codes it follows, how it treats odd
  // Locations, and it would read redirect bodies and keep one proxy for all.
  set(CURLOPT_FOLLOWLOCATION, 0L);

  // Only Host, User-Agent and Accept are sent. Removing Proxy-Connection
  // from both lists keeps it out of proxied requests and CONNECTs alike.
  set(CURLOPT_USERAGENT, user_agent.c_str());
  set(CURLOPT_HTTPHEADER, state.headers.get());
  set(CURLOPT_PROXYHEADER, state.proxy_headers.get());
  set(CURLOPT_HEADEROPT, CURLHEADER_SEPARATE);
  set(CURLOPT_NETRC, static_cast<long>(CURL_NETRC_IGNORED));

  // One deadline for everything up to the head; no separate connect timeout.
  set(CURLOPT_TIMEOUT_MS, timeout_ms);

  // Nothing carries over from one probe to the next, and no thread waits.
  set(CURLOPT_FORBID_REUSE, 1L);
  set(CURLOPT_FRESH_CONNECT, 1L);
  set(CURLOPT_DNS_CACHE_TIMEOUT, 0L);
  set(CURLOPT_SSL_SESSIONID_CACHE, 0L);
  set(CURLOPT_NOSIGNAL, 1L);
  // Without it, ending a transfer during a name lookup that never answers
  // waits for the resolver thread.
  set(CURLOPT_QUICK_EXIT, 1L);

  set(CURLOPT_PROXY, request.proxy.c_str());
  set(CURLOPT_NOPROXY, "");
  // A tunnelling proxy's "200 Connection established" must not look like
  // the site's answer.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  if (state.connect_to) set(CURLOPT_CONNECT_TO, state.connect_to.get());

  const long tls = static_cast<long>(CURL_SSLVERSION_TLSv1_2) | static_cast<long>(CURL_SSLVERSION_MAX_TLSv1_3);
  for (const CURLoption option : {CURLOPT_SSLVERSION, CURLOPT_PROXY_SSLVERSION}) set(option, tls);
  for (const CURLoption option : {CURLOPT_SSL_VERIFYPEER, CURLOPT_PROXY_SSL_VERIFYPEER}) {
    set(option, 1L);
  }
  for (const CURLoption option : {CURLOPT_SSL_VERIFYHOST, CURLOPT_PROXY_SSL_VERIFYHOST}) {
    set(option, 2L);
  }
  set(CURLOPT_SSL_ENABLE_ALPN, 1L);
  // No file or directory of the machine's is trusted (libcurl would default
  // to /etc/ssl/certs, which may hold local additions); the roots installed
  // below are the only trust, for the site and for an HTTPS proxy. Only
  // those roots anchor a chain, and libcurl keeps no store of its own
  // between connections.
  for (const CURLoption option :
       {CURLOPT_CAINFO, CURLOPT_CAPATH, CURLOPT_PROXY_CAINFO, CURLOPT_PROXY_CAPATH}) {
    set(option, static_cast<const char*>(nullptr));
  }
  for (const CURLoption option : {CURLOPT_SSL_OPTIONS, CURLOPT_PROXY_SSL_OPTIONS}) {
    set(option, static_cast<long>(CURLSSLOPT_NO_PARTIALCHAIN));
  }
  set(CURLOPT_CA_CACHE_TIMEOUT, 0L);
  set(CURLOPT_SSL_CTX_FUNCTION, install_roots);
  set(CURLOPT_SSL_CTX_DATA, const_cast<void*>(static_cast<const void*>(state.roots.get())));

  set(CURLOPT_HEADERFUNCTION, on_header);
  set(CURLOPT_HEADERDATA, static_cast<void*>(&state));
  set(CURLOPT_WRITEFUNCTION, on_body);
  return ok;
}

}  // namespace

asio::awaitable<HopResult> run_hop(HopRequest request) {
  if (!request.roots || request.timeout.count() <= 0) co_return HopResult{};
  EasyHandle easy = new_easy_handle();
  if (!easy) co_return HopResult{};

  auto state = std::make_shared<HopState>();
  state->easy = easy.get();
  state->roots = request.roots;
  state->headers = make_slist({"Accept: */*", "Proxy-Connection:"});
  state->proxy_headers = make_slist({"Proxy-Connection:"});
  if (!request.connect_to.empty()) {
    state->connect_to = make_slist(request.connect_to);
    if (!state->connect_to) co_return HopResult{};
  }
  if (!state->headers || !state->proxy_headers || !configure(easy.get(), request, *state)) {
    co_return HopResult{};
  }

  std::shared_ptr<void> keep_alive = state;
  const CURLcode code = co_await run_transfer(std::move(easy), std::move(keep_alive));
  (void)code;  // the flag set at the head says all; the cause of a failure is not wanted
  co_return state->result.answered ? state->result : HopResult{};
}

}  // namespace lumora::probe
