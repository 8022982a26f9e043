/*
 * Builds the shared test world: one router of canned misbehaviours, a TestServer per certificate
 * scenario, a connect-to map sending each test host name to a loopback port, and the trusted
 * roots, reached through a process-wide World pointer. Routes turns each request path into a
 * Script, carrying the query's t= tag into any Location it makes so requests_tagged can find every
 * hop of a case. probe_all runs probes concurrently on the shell runtime's executor and reports
 * each verdict with its time from a common start.
 */
#include "world.h"

#include <future>
#include <mutex>

#include <asio/co_spawn.hpp>
#include <asio/use_future.hpp>

#include "shell/runtime.h"

namespace probe_test {
namespace {

// Set through World::set; get dereferences it, so set must come first.
World* current = nullptr;

using std::chrono::milliseconds;

// Any status not listed gets a filler phrase.
std::string reason(int status) {
  switch (status) {
    case 200: return "OK";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 500: return "Internal Server Error";
    default: return "Whatever";
  }
}

// head(302, "Location: /a\r\n") gives "HTTP/1.1 302 Found\r\nLocation: /a\r\nContent-Length:
// 0\r\n\r\n"; `length` lets a head promise a body never sent.
std::string head(int status, const std::string& headers = "", const char* length = "0") {
  return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) + "\r\n" + headers +
         "Content-Length: " + length + "\r\n\r\n";
}

// A 200 head of exactly `size` bytes, padded with headers.
std::string head_of_size(std::size_t size) {
  const std::string start = "HTTP/1.1 200 OK\r\n", end = "Content-Length: 0\r\n\r\n";
  std::string padding;
  while (start.size() + padding.size() + end.size() < size) {
    const std::size_t left = size - start.size() - padding.size() - end.size();
    // A header line is at least "X-P: \r\n"; the last one takes what is left.
    const std::size_t line = left < 2000 + 7 ? left : 1000;
    padding += "X-P: " + std::string(line - 7, 'p') + "\r\n";
  }
  return start + padding + end;
}

// One write at `at`, then hang up.
Script answer(std::string bytes, milliseconds at = milliseconds(0)) {
  return Script{{{at, std::move(bytes)}}, true};
}

int hex(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// A % not followed by two hex digits is kept as it is.
std::string percent_decode(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex(text[i + 1]) >= 0 && hex(text[i + 2]) >= 0) {
      out += static_cast<char>(hex(text[i + 1]) * 16 + hex(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// A pair without = maps to an empty value, a repeated key keeps its last value, and only values
// are decoded: "t=a&status=302&x" gives t→a, status→302, x→"".
std::map<std::string, std::string> query_of(std::string_view query) {
  std::map<std::string, std::string> params;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const std::string_view pair = query.substr(0, amp);
    const auto eq = pair.find('=');
    params[std::string(pair.substr(0, eq))] =
        eq == std::string_view::npos ? "" : percent_decode(pair.substr(eq + 1));
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
  }
  return params;
}

// The request's target split into path and query; absolute-form (as sent
// to a proxy) is reduced to its path.
void split_target(std::string target, std::string* path, std::string* query) {
  if (target.rfind("http://", 0) == 0 || target.rfind("https://", 0) == 0) {
    const auto slash = target.find('/', target.find("//") + 2);
    target = slash == std::string::npos ? "/" : target.substr(slash);
  }
  const auto mark = target.find('?');
  *path = target.substr(0, mark);
  *query = mark == std::string::npos ? "" : target.substr(mark + 1);
}

// So that every hop of a case can be counted, plain Locations that point
// back at the world carry the case's tag along.
std::string tagged(const std::string& location, const std::string& tag) {
  const auto colon = location.find(':');
  // A colon marks a scheme only before the first slash: "/a:b" has none, "mailto:x" has one.
  const bool has_scheme = colon != std::string::npos && colon < location.find('/');
  // Fragments and non-HTTP schemes stay untagged; tagged("/a?b=1", "x") is "/a?b=1&t=x".
  const bool ours = !location.empty() && location[0] != '#' &&
                    (!has_scheme || location.rfind("http://", 0) == 0 ||
                     location.rfind("https://", 0) == 0);
  if (tag.empty() || !ours) return location;
  return location + (location.find('?') == std::string::npos ? "?" : "&") + "t=" + tag;
}

// Empty without a location parameter, giving a redirect status with no Location.
std::string location_header(const std::map<std::string, std::string>& params,
                            const std::string& tag) {
  const auto it = params.find("location");
  return it == params.end() ? "" : "Location: " + tagged(it->second, tag) + "\r\n";
}

class Routes {
 public:
  // Routes on the request line's path; a line without two spaces gets an empty script that hangs
  // up at once.
  Script operator()(const std::string& request) {
    if (request == "<tls>") return answer("HTTP/1.1 400 Bad Request\r\n\r\n");
    const auto line_end = request.find("\r\n");
    const std::string line = request.substr(0, line_end);
    const auto first = line.find(' ');
    const auto second = line.find(' ', first + 1);
    if (first == std::string::npos || second == std::string::npos) return Script{{}, true};
    const std::string method = line.substr(0, first);
    if (method == "CONNECT") return answer(head(403));  // as an HTTPS proxy that says no

    std::string path, query;
    split_target(line.substr(first + 1, second - first - 1), &path, &query);
    auto params = query_of(query);
    // operator[] inserts missing keys, so a missing t gives an empty tag and no tagging.
    const std::string tag = params["t"];
    const auto number = [&](const char* name) { return std::stoi(params[name]); };

    if (path.rfind("/status/", 0) == 0) return answer(head(std::stoi(path.substr(8))));
    if (path == "/redirect") return answer(head(number("status"), location_header(params, tag)));
    if (path == "/once") {
      std::lock_guard lock(mutex_);
      // The first request with a tag gets the redirect, later ones a 200; the count is shared by
      // every server using this Routes.
      if (seen_[tag]++ == 0) return answer(head(number("status"), location_header(params, tag)));
      return answer(head(200));
    }
    if (path.rfind("/chain/", 0) == 0) {
      // /chain/3 redirects to /chain/2, /chain/1, then /chain/0, which answers 200: three
      // redirects.
      const int left = std::stoi(path.substr(7));
      if (left == 0) return answer(head(200));
      return answer(head(302, "Location: " + tagged("/chain/" + std::to_string(left - 1), tag) + "\r\n"));
    }
    if (path == "/loop") return answer(head(302, "Location: " + tagged("/loop", tag) + "\r\n"));
    // The head promises a body that never comes.
    if (path == "/stalled-body") return Script{{{milliseconds(0), head(200, "", "100000")}}, false};
    if (path == "/stalled-redirect") {
      const std::string location = "Location: " + tagged("/status/204", tag) + "\r\n";
      return Script{{{milliseconds(0), head(302, location, "100000")}}, false};
    }
    if (path == "/silence") return Script{{}, false};
    if (path == "/late") {
      Script script = answer(head(200), milliseconds(number("ms")));
      // "since": a steady-clock time in nanoseconds to count from, such as
      // when the probe started, rather than the accept.
      if (params.count("since")) {
        // Rebuilds a time point from nanoseconds since steady_clock's epoch, the clock the server
        // counts with.
        script.from = Clock::time_point(std::chrono::nanoseconds(std::stoll(params["since"])));
      }
      return script;
    }
    if (path == "/late-redirect") {
      return answer(head(302, location_header(params, tag)), milliseconds(number("ms")));
    }
    if (path == "/interim") {
      // An interim 100 at once, the 200 after 200 ms, then hang up.
      return Script{{{milliseconds(0), "HTTP/1.1 100 Continue\r\n\r\n"},
                     {milliseconds(200), head(200)}},
                    true};
    }
    if (path == "/interim-then-silence") {
      return Script{{{milliseconds(0), "HTTP/1.1 103 Early Hints\r\nLink: </a.css>; rel=preload\r\n\r\n"}},
                    false};
    }
    // A head whose blank line never comes, sent as fast as the client reads.
    if (path == "/endless-head") {
      // The status line goes once, then the 4012-byte filler header repeats until the client
      // leaves.
      Script script = answer("HTTP/1.1 200 OK\r\n");
      script.repeat = "X-Filler: " + std::string(4000, 'a') + "\r\n";
      return script;
    }
    if (path == "/long-head") return answer(head_of_size(std::stoul(params["bytes"])));
    if (path == "/garbage") return answer("SSH-2.0-OpenSSH_9.2p1\r\nProtocol mismatch.\r\n\r\n");
    if (path == "/http10") return answer("HTTP/1.0 200 OK\r\n\r\n");
    if (path == "/truncated") return answer("HTTP/1.1 200 OK\r\nContent-Ty");
    return answer(head(404));
  }

 private:
  std::mutex mutex_;
  std::map<std::string, int> seen_;
};

}  // namespace

Script tunnel(const std::string& request) {
  constexpr std::string_view kConnect = "CONNECT 127.0.0.1:";
  if (request.rfind(kConnect, 0) != 0) return answer(head(405));
  Script script = answer("HTTP/1.1 200 Connection established\r\n\r\n");
  script.tunnel_to = std::stoi(request.substr(kConnect.size()));
  return script;
}

namespace {

std::string map_entry(const std::string& host, int port, int to) {
  return host + ":" + std::to_string(port) + ":127.0.0.1:" + std::to_string(to);
}

}  // namespace

World::World() = default;

World& World::get() { return *current; }
void World::set(World* world) { current = world; }

void World::start_servers() {
  auto router = std::make_shared<Routes>();
  const auto route = [router](const std::string& request) { return (*router)(request); };
  const auto tls = [&](Identity identity) {
    TlsOptions options;
    options.identity = std::move(identity);
    return options;
  };
  const auto server = [&](std::optional<TlsOptions> options) {
    return std::make_unique<TestServer>(std::move(options), route);
  };

  // One server answers for both names on its certificate.
  site = server(tls(ca.issue({{"site.test", "other.test"}, {}})));
  plain = server(std::nullopt);
  self_signed = server(tls(probe_test::self_signed({{"selfsigned.test"}, {}})));
  unknown_ca = server(tls(other_ca.issue({{"unknownca.test"}, {}})));
  wrong_name = server(tls(ca.issue({{"elsewhere.test"}, {}})));
  expired = server(tls(ca.issue({{"expired.test"}, {}}, {.validity = Validity::expired})));
  auto old = tls(ca.issue({{"oldtls.test"}, {}}));
  old.max_version = TLS1_1_VERSION;
  old_tls = server(std::move(old));
  auto twelve = tls(ca.issue({{"tls12.test"}, {}}));
  twelve.max_version = TLS1_2_VERSION;
  tls12 = server(std::move(twelve));
  auto no_alpn = tls(ca.issue({{"alpn.test"}, {}}));
  no_alpn.refuse_alpn = true;
  alpn_refused = server(std::move(no_alpn));
  machine_trusted = server(tls(machine_ca.issue({{"machine.test"}, {}})));
  tls_proxy = server(tls(ca.issue({{}, {"127.0.0.1"}})));
  untrusted_tls_proxy = server(tls(other_ca.issue({{}, {"127.0.0.1"}})));
  refused = std::make_unique<RefusingPort>();

  connect_to = {
      map_entry("site.test", 443, site->port()),
      map_entry("other.test", 443, site->port()),
      map_entry("site.test", 80, plain->port()),
      map_entry("down.test", 443, refused->port()),
      map_entry("down.test", 80, refused->port()),
      map_entry("selfsigned.test", 443, self_signed->port()),
      map_entry("unknownca.test", 443, unknown_ca->port()),
      map_entry("wrongname.test", 443, wrong_name->port()),
      map_entry("expired.test", 443, expired->port()),
      map_entry("oldtls.test", 443, old_tls->port()),
      map_entry("tls12.test", 443, tls12->port()),
      map_entry("alpn.test", 443, alpn_refused->port()),
      map_entry("plain.test", 443, plain->port()),
      map_entry("machine.test", 443, machine_trusted->port()),
  };
  // Only ca's certificate goes into roots.
  roots = lumora::probe::RootSet::from_pem(ca.pem());
}

// Skips servers not yet made; the refusing port is no TestServer and isn't listed.
std::vector<TestServer*> World::servers() const {
  std::vector<TestServer*> all;
  for (const auto* owner : {&site, &plain, &self_signed, &unknown_ca, &wrong_name, &expired,
                            &old_tls, &tls12, &alpn_refused, &machine_trusted, &tls_proxy,
                            &untrusted_tls_proxy}) {
    if (*owner) all.push_back(owner->get());
  }
  return all;
}

void World::stop_servers() {
  for (TestServer* server : servers()) server->stop();
}

// The mark must end at the line's end, a space or &, so tag a does not match t=ab.
std::vector<std::string> World::requests_tagged(const std::string& tag) const {
  std::vector<std::string> found;
  const std::string mark = "t=" + tag;
  for (TestServer* server : servers()) {
    for (const Connection& connection : server->connections()) {
      const std::string line = connection.request.substr(0, connection.request.find("\r\n"));
      const auto at = line.find(mark);
      const bool whole = at != std::string::npos &&
                         (at + mark.size() == line.size() || line[at + mark.size()] == ' ' ||
                          line[at + mark.size()] == '&');
      if (whole) found.push_back(connection.request);
    }
  }
  return found;
}

// Every target shares the world's roots and connect-to map; only address and environment vary.
lumora::probe::ProbeTarget target(std::string address, Env env) {
  const World& world = World::get();
  return {std::move(address), world.roots, world.connect_to, environment(std::move(env))};
}

// All probes are spawned before any result is awaited, so they run concurrently. Each coroutine
// stamps its own end, so elapsed runs from the shared start to that probe's end, not to when get
// returned. Outcomes keep the targets' order.
std::vector<Outcome> probe_all(std::vector<lumora::probe::ProbeTarget> targets) {
  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  std::vector<std::future<bool>> verdicts;
  std::vector<std::future<Clock::time_point>> ends;
  for (auto& one : targets) {
    std::promise<Clock::time_point> ended;
    ends.push_back(ended.get_future());
    auto run = [](lumora::probe::ProbeTarget one,
                  std::promise<Clock::time_point> ended) -> asio::awaitable<bool> {
      const bool verdict = co_await lumora::probe::probe_target(std::move(one));
      ended.set_value(Clock::now());
      co_return verdict;
    };
    verdicts.push_back(
        asio::co_spawn(shell::runtime::executor(), run(std::move(one), std::move(ended)),
                       asio::use_future));
  }
  std::vector<Outcome> outcomes;
  for (std::size_t i = 0; i < verdicts.size(); ++i) {
    // Blocks until this probe is done; an exception from it is rethrown here.
    const bool verdict = verdicts[i].get();
    const auto elapsed = std::chrono::duration_cast<milliseconds>(ends[i].get() - start);
    outcomes.push_back({verdict, elapsed});
  }
  return outcomes;
}

Outcome probe(lumora::probe::ProbeTarget one) {
  std::vector<lumora::probe::ProbeTarget> targets;
  targets.push_back(std::move(one));
  return probe_all(std::move(targets)).front();
}

// Keeps letters, digits, -._~ and /, and writes each other byte as %XX in upper-case hex: a space
// becomes %20, ? becomes %3F.
std::string percent_encode(std::string_view bytes) {
  static const char* digits = "0123456789ABCDEF";
  std::string out;
  for (const char c : bytes) {
    const auto b = static_cast<unsigned char>(c);
    if ((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '-' ||
        b == '.' || b == '_' || b == '~' || b == '/') {
      out += c;
    } else {
      out += '%';
      out += digits[b >> 4];
      out += digits[b & 15];
    }
  }
  return out;
}

}  // namespace probe_test
