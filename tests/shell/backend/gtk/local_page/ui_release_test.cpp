// The engine's objects may be released only on the UI thread, however late
// and wherever a command drops the last copy of its answer.
#include <glib-object.h>
#include <gtest/gtest.h>

#include <thread>

#include "local_page/ui_release.h"

namespace {

using shell::backend::gtk::ui_owned;

struct Finalized {
  bool done = false;
  std::thread::id on;
};

void record_finalize(gpointer data, GObject*) {
  auto* finalized = static_cast<Finalized*>(data);
  finalized->done = true;
  finalized->on = std::this_thread::get_id();
}

class UiRelease : public ::testing::Test {
 protected:
  // This thread plays the UI thread: it owns the default main context.
  void SetUp() override { ASSERT_TRUE(g_main_context_acquire(g_main_context_default())); }
  void TearDown() override { g_main_context_release(g_main_context_default()); }

  std::shared_ptr<GObject> tracked(Finalized& finalized) {
    auto* object = G_OBJECT(g_object_new(G_TYPE_OBJECT, nullptr));
    g_object_weak_ref(object, record_finalize, &finalized);
    return ui_owned(object, g_object_unref);
  }
};

TEST_F(UiRelease, LastCopyDroppedOnAWorkerIsReleasedOnTheUiThread) {
  Finalized finalized;
  auto held = tracked(finalized);
  std::thread worker([copy = std::move(held)]() mutable { copy.reset(); });
  worker.join();
  EXPECT_FALSE(finalized.done) << "released on the worker";

  for (int i = 0; i < 100 && !finalized.done; ++i) g_main_context_iteration(nullptr, FALSE);
  ASSERT_TRUE(finalized.done);
  EXPECT_EQ(finalized.on, std::this_thread::get_id());
}

TEST_F(UiRelease, LastCopyDroppedOnTheUiThreadIsReleasedAtOnce) {
  Finalized finalized;
  tracked(finalized).reset();
  EXPECT_TRUE(finalized.done);
}

}  // namespace
