// What kind of address a URI is, by its scheme read off the text, and
// which addresses are of the same site as a page.
#include "common/addresses.h"

#include <gtest/gtest.h>

namespace {

using shell::backend::LocalOrigin;
using shell::backend::gtk::AddressKind;
using shell::backend::gtk::kind_of;
using shell::backend::gtk::same_site;

TEST(AddressKind, EachAddressHasOneKind) {
  const LocalOrigin origin{"lumora", "app"};
  const struct {
    const char* uri;
    AddressKind kind;
  } cases[] = {
      {"https://example.com/", AddressKind::Web},
      {"http://127.0.0.1:8080/page", AddressKind::Web},
      {"HTTPS://EXAMPLE.COM/", AddressKind::Web},           // schemes have no case
      {"lumora://app/index.html", AddressKind::LocalScheme},
      {"lumora://elsewhere/", AddressKind::LocalScheme},    // the whole scheme, whatever the host
      {"LUMORA://app/", AddressKind::LocalScheme},
      {"lumora:%%not a url", AddressKind::LocalScheme},     // does not parse, still caught
      {"about:blank", AddressKind::Engine},
      {"data:text/html,hi", AddressKind::Engine},
      {"blob:https://example.com/1", AddressKind::Engine},
      {"javascript:alert(1)", AddressKind::Engine},
      {"file:///etc/passwd", AddressKind::Engine},
      {"no scheme at all", AddressKind::Engine},
      {"", AddressKind::Engine},
      {nullptr, AddressKind::Engine},
      {"mailto:someone@example.com", AddressKind::OtherScheme},
      {"tel:+123", AddressKind::OtherScheme},
      {"zoommtg://join?id=1", AddressKind::OtherScheme},
      {"lumorax://app/", AddressKind::OtherScheme},         // a longer scheme is another one
  };
  for (const auto& c : cases) {
    EXPECT_EQ(kind_of(c.uri, origin), c.kind) << (c.uri ? c.uri : "(null)");
  }
}

TEST(SameSite, TheRegistrableDomainDecides) {
  const struct {
    const char* uri;
    const char* page;
    bool same;
  } cases[] = {
      {"https://app.example.com/doc/1", "https://app.example.com/files", true},
      {"https://docs.example.com/", "https://app.example.com/", true},   // subdomains are one site
      {"https://example.com/", "https://app.example.com/", true},
      {"https://APP.Example.COM/", "https://app.example.com/", true},    // hosts have no case
      {"https://app.example.com:8443/", "https://app.example.com/", true},  // nor do ports count
      {"https://example.org/", "https://example.com/", false},
      {"https://evil-example.com/", "https://example.com/", false},
      {"https://example.com.evil.net/", "https://example.com/", false},
      {"https://a.github.io/", "https://b.github.io/", false},           // a public suffix is no site
      {"https://a.co.uk/", "https://b.co.uk/", false},
      {"http://app.example.com/", "https://app.example.com/", false},    // the scheme counts
      {"https://127.0.0.1:9000/", "https://127.0.0.1:8000/", true},      // an IP address is its own site
      {"https://127.0.0.2/", "https://127.0.0.1/", false},
      {"https://localhost/", "https://127.0.0.1/", false},
      {"mailto:a@example.com", "https://example.com/", false},
      {"about:blank", "https://example.com/", false},
      {"https://example.com/", "lumora://app/index.html", false},        // a local page is no site
      {"https://example.com/", nullptr, false},
      {nullptr, "https://example.com/", false},
      {"https://exa mple.com/", "https://example.com/", false},          // does not parse
  };
  for (const auto& c : cases) {
    EXPECT_EQ(same_site(c.uri, c.page), c.same)
        << (c.uri ? c.uri : "(null)") << " from " << (c.page ? c.page : "(null)");
  }
}

}  // namespace
