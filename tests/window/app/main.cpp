// A small application on the window shell, for the real-window tests. Its
// pages talk to the test through stdout: every line it writes is one whole
// record ("SETUP_URL ...", "REPORT {...}"), flushed at once, because the test
// reads them while the process runs and kills it afterwards.
//
// Commands it takes:
//   report            prints its arguments as JSON and answers true
//   config            answers the JSON text of WINDOW_TEST_PAGE_CONFIG ("{}")
//   echo              answers its own arguments, from a worker thread
//   page_url          answers the calling window's address, read from a worker
//   go                navigates the calling window to args.url
//   prepare           gets the calling window ready to show args.url
//   retry_connection  never answers by default (so Lumora's page keeps its
//                     spinner); WINDOW_TEST_RETRY=true or false answers that
// Every other name is left to the shell, which rejects it to the page.
//
// The shell's policies (shell/policies.h) are all off but those named in
// WINDOW_TEST_POLICIES, separated by commas, so that each test turns on just
// what it exercises; an unknown name ends the program.
#include <asio/post.hpp>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "shell/app.h"
#include "shell/app_context.h"
#include "shell/fatal.h"
#include "shell/ipc.h"
#include "shell/policies.h"
#include "shell/runtime.h"

namespace {

using json = nlohmann::json;

// The UI thread and workers both write; a record must never be interleaved.
void emit(std::string_view line) {
  static std::mutex mutex;
  std::lock_guard lock(mutex);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::string env_or(const char* name, std::string fallback) {
  const char* value = std::getenv(name);
  return value && *value ? std::string(value) : fallback;
}

// Calls that are never answered stay here until the process ends; dropping
// a Reply would reject the call, which is not what the page should see.
void hold_forever(shell::Reply reply) {
  static std::mutex mutex;
  static auto* held = new std::vector<shell::Reply>;  // never destroyed: the process ends with _exit
  std::lock_guard lock(mutex);
  held->push_back(std::move(reply));
}

void answer_retry(shell::Reply reply) {
  const std::string mode = env_or("WINDOW_TEST_RETRY", "never");
  if (mode == "true" || mode == "false") {
    reply.resolve(mode == "true");
  } else {
    hold_forever(std::move(reply));
  }
}

bool dispatch(shell::Invoke call) {
  const std::string& name = call.command;
  if (name == "report") {
    emit("REPORT " + call.args_json);
    call.reply.resolve(true);
  } else if (name == "config") {
    const json config = json::parse(env_or("WINDOW_TEST_PAGE_CONFIG", "{}"), nullptr, false);
    if (config.is_discarded()) {
      call.reply.reject("WINDOW_TEST_PAGE_CONFIG is not JSON");
    } else {
      call.reply.resolve_json(config.dump());
    }
  } else if (name == "echo") {
    asio::post(shell::runtime::executor(), [reply = std::move(call.reply), args = call.args_json]() mutable {
      reply.resolve_json(args);
    });
  } else if (name == "page_url") {
    // Off the UI thread, as a command's task reads it.
    asio::post(shell::runtime::executor(), [reply = std::move(call.reply), window = call.webview]() mutable {
      auto url = window.url();
      if (url) {
        reply.resolve_json(json(url.value().str()).dump());
      } else {
        reply.reject(url.error().message);
      }
    });
  } else if (name == "go" || name == "prepare") {
    const json args = json::parse(call.args_json, nullptr, false);
    const auto url = args.is_object() && args.contains("url") && args["url"].is_string()
                         ? shell::Url::parse(args["url"].get<std::string>())
                         : std::nullopt;
    if (!url) {
      call.reply.reject(std::string(name) + " needs {url}");
    } else if (auto status = name == "go" ? call.webview.navigate(*url) : call.webview.prepare_for(*url); !status) {
      call.reply.reject(status.error().message);
    } else {
      call.reply.resolve(true);
    }
  } else if (name == "retry_connection") {
    answer_retry(std::move(call.reply));
  } else {
    return false;
  }
  return true;
}

// Prints what the setup step sees as the main window's address.
shell::Status print_main_url(shell::App& app) {
  const auto window = app.get_window("main");
  if (!window) {
    emit("SETUP_NO_MAIN_WINDOW");
    return shell::ok_status();
  }
  const auto url = window->url();
  emit(url ? "SETUP_URL " + url.value().str() : "SETUP_URL_ERROR " + url.error().message);
  return shell::ok_status();
}

struct NamedPolicy {
  std::string_view name;
  bool& (*in)(shell::Policies&);
};

constexpr NamedPolicy kPolicies[] = {
    {"local_page_on_failed_loads", [](shell::Policies& p) -> bool& { return p.local_page_on_failed_loads; }},
    {"reload_local_page_on_network_return",
     [](shell::Policies& p) -> bool& { return p.reload_local_page_on_network_return; }},
    {"crash_restarts", [](shell::Policies& p) -> bool& { return p.crash_restarts.enabled; }},
    {"trim_heap_after_navigations", [](shell::Policies& p) -> bool& { return p.trim_heap_after_navigations; }},
    {"warm_up_main_view", [](shell::Policies& p) -> bool& { return p.warm_up_main_view; }},
    {"drop_local_page_when_leaving", [](shell::Policies& p) -> bool& { return p.drop_local_page_when_leaving; }},
};

shell::Policies policies_from_env() {
  shell::Policies policies;
  for (const auto& policy : kPolicies) policy.in(policies) = false;
  std::istringstream names(env_or("WINDOW_TEST_POLICIES", ""));
  for (std::string name; std::getline(names, name, ',');) {
    const auto* named = std::find_if(std::begin(kPolicies), std::end(kPolicies),
                                     [&name](const NamedPolicy& policy) { return policy.name == name; });
    if (named == std::end(kPolicies)) shell::fatal("WINDOW_TEST_POLICIES names no policy '" + name + "'");
    named->in(policies) = true;
  }
  return policies;
}

}  // namespace

int main() {
  shell::Builder builder;
  builder.invoke_handler(dispatch).setup(print_main_url).policies(policies_from_env());
  auto context = shell::app_context();
  if (!context) shell::fatal("the context could not be built: " + context.error().message);
  auto app = builder.build(std::move(context).value());
  if (!app) shell::fatal("the application could not be built: " + app.error().message);
  app.value().run([](const shell::AppHandle&, shell::RunEvent) {});
}
