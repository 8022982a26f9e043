// Every setting of the probe's HTTP client, on curl's own options: what one
// hop's easy handle is told before its transfer starts.
#pragma once

#include <memory>

#include <curl/curl.h>

#include "hop.h"
#include "tls.h"

namespace lumora::probe {

struct SlistFree {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistFree>;

// What curl keeps pointers to for the whole transfer; lives beside the
// easy handle.
struct HopSettings {
  Slist connect_to, headers, proxy_headers;
  TlsPeers tls;
};

// Sets `easy` up for `request`, the header and write callbacks aside.
// Fails (and `easy` must not be started) when curl refuses an option or
// the proxy that `request` names does not parse.
CURLcode apply_settings(CURL* easy, const HopRequest& request, HopSettings& settings);

}  // namespace lumora::probe
