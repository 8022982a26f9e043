// The probe tests' entry: the process enters its private namespaces before
// any thread exists, then the loopback world starts and the tests run.
#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

#include "hermetic.h"
#include "world.h"

int main(int argc, char** argv) {
  // A server writing to a client that has gone must not end the process.
  std::signal(SIGPIPE, SIG_IGN);
  testing::InitGoogleTest(&argc, argv);
  probe_test::World world;
  probe_test::World::set(&world);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();

  if (!probe_test::hermetic::enter(world.machine_ca.pem())) {
    std::fprintf(stderr,
                 "note: no private network namespace (needs root); tests that need name "
                 "lookups or the machine's certificate store skip themselves\n");
  }
  world.start_servers();
  const int status = RUN_ALL_TESTS();
  world.stop_servers();
  return status;
}
