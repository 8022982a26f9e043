// What kind of address a URI is, by its scheme read off the text.
#include "common/addresses.h"

#include <gtest/gtest.h>

namespace {

using shell::backend::LocalOrigin;
using shell::backend::gtk::AddressKind;
using shell::backend::gtk::kind_of;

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

}  // namespace
