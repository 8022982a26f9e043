// Which proxy each request would take, by the environment alone.
#include "proxy.h"

#include <gtest/gtest.h>

#include "environment.h"

namespace {

using probe_test::Env;

struct Case {
  const char* name;
  const char* target;
  Env env;
  const char* proxy;  // "" for direct
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.name; }

const Case kCases[] = {
    {"nothing_set", "https://site.test/", {}, ""},
    {"https_upper", "https://site.test/", {{"HTTPS_PROXY", "A"}}, "A"},
    {"https_lower", "https://site.test/", {{"https_proxy", "B"}}, "B"},
    {"https_upper_wins", "https://site.test/", {{"HTTPS_PROXY", "A"}, {"https_proxy", "B"}}, "A"},
    {"https_empty_upper_counts_as_unset", "https://site.test/",
     {{"HTTPS_PROXY", ""}, {"https_proxy", "B"}}, "B"},
    {"https_ignores_http_variables", "https://site.test/",
     {{"HTTP_PROXY", "A"}, {"http_proxy", "B"}}, ""},
    {"http_upper", "http://site.test/", {{"HTTP_PROXY", "A"}}, "A"},
    {"http_lower", "http://site.test/", {{"http_proxy", "B"}}, "B"},
    {"http_upper_wins", "http://site.test/", {{"HTTP_PROXY", "A"}, {"http_proxy", "B"}}, "A"},
    {"http_ignores_https_variables", "http://site.test/",
     {{"HTTPS_PROXY", "A"}, {"https_proxy", "B"}}, ""},
    {"all_upper", "https://site.test/", {{"ALL_PROXY", "C"}}, "C"},
    {"all_lower", "http://site.test/", {{"all_proxy", "D"}}, "D"},
    {"all_upper_wins", "https://site.test/", {{"ALL_PROXY", "C"}, {"all_proxy", "D"}}, "C"},
    {"scheme_variable_before_all", "https://site.test/",
     {{"https_proxy", "B"}, {"ALL_PROXY", "C"}}, "B"},
    {"request_method_means_direct", "https://site.test/",
     {{"HTTPS_PROXY", "A"}, {"ALL_PROXY", "C"}, {"REQUEST_METHOD", "GET"}}, ""},
    {"request_method_empty_still_set", "http://site.test/",
     {{"HTTP_PROXY", "A"}, {"REQUEST_METHOD", ""}}, ""},
    {"no_proxy_exact", "https://site.test/", {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "site.test"}}, ""},
    {"no_proxy_list_spaces_case", "https://site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "other.test , SITE.Test "}}, ""},
    {"no_proxy_domain_suffix", "https://www.site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "site.test"}}, ""},
    {"no_proxy_leading_dot", "https://www.site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", ".site.test"}}, ""},
    {"no_proxy_leading_dot_matches_itself", "https://site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", ".site.test"}}, ""},
    {"no_proxy_not_a_label_boundary", "https://mysite.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "site.test"}}, "A"},
    {"no_proxy_subdomain_does_not_cover_parent", "https://site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "www.site.test"}}, "A"},
    {"no_proxy_star", "http://anything.test/", {{"HTTP_PROXY", "A"}, {"NO_PROXY", "*"}}, ""},
    {"no_proxy_other_hosts", "https://site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "other.test,,example.test"}}, "A"},
    {"no_proxy_lower", "https://site.test/", {{"ALL_PROXY", "C"}, {"no_proxy", "site.test"}}, ""},
    {"no_proxy_upper_wins", "https://site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "other.test"}, {"no_proxy", "site.test"}}, "A"},
    {"no_proxy_empty_upper_counts_as_unset", "https://site.test/",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", ""}, {"no_proxy", "site.test"}}, ""},
    {"no_proxy_ipv6_literal", "https://[::1]/", {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "::1"}}, ""},
    {"no_proxy_trailing_dot", "https://site.test./",
     {{"HTTPS_PROXY", "A"}, {"NO_PROXY", "site.test"}}, ""},
};

class ProxySelection : public testing::TestWithParam<Case> {};

TEST_P(ProxySelection, FromEnvironment) {
  const Case& c = GetParam();
  const auto url = shell::Url::parse(c.target);
  ASSERT_TRUE(url);
  EXPECT_EQ(lumora::probe::select_proxy(*url, probe_test::environment(c.env)), c.proxy);
}

INSTANTIATE_TEST_SUITE_P(Table, ProxySelection, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ProcessEnvironment, ReadsWhatIsSet) {
  // Read only: changing the environment while other threads run is unsafe.
  const auto env = lumora::probe::process_environment();
  const char* path = std::getenv("PATH");
  ASSERT_NE(path, nullptr);
  EXPECT_EQ(env("PATH"), std::string(path));
  EXPECT_EQ(env("LUMORA_PROBE_TEST_SURELY_UNSET_VARIABLE"), std::nullopt);
}

}  // namespace
