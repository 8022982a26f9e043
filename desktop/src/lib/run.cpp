#include "run.h"

#include "command.h"
#include "dispatcher.h"
#include "head_start.h"
#include "local_page.h"
#include "probe.h"
#include "setup.h"
#include "shell/app.h"
#include "shell/app_context.h"
#include "shell/fatal.h"

namespace lumora {

void run() {
  shell::Builder builder;
  // The first probe begins here, so that it runs while the toolkit starts
  // and the window is made; its verdict is often in before the window is.
  builder.manage<LocalPage>()
      .manage<HeadStart>([] { return probe_live_site(); })
      .invoke_handler(make_dispatcher([](shell::AppHandle app) { return retry_connection(std::move(app)); }))
      .setup([](shell::App& app) {
        prepare_when_found(app);
        return save_local_page(app);
      });

  auto context = shell::app_context();
  if (!context) shell::fatal("the application context could not be built: " + context.error().message);

  auto app = builder.build(std::move(context).value());
  if (!app) shell::fatal("error while running the application: " + app.error().message);

  app.value().run([](const shell::AppHandle&, shell::RunEvent) {});
}

}  // namespace lumora
