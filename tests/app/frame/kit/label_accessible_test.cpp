// A label's accessible that outlives its label (the accessibility bridge
// holds such references) answers "defunct" like other widget accessibles.
#include "app/frame/kit/label_accessible.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

TEST(LabelAccessibleTest, AnAccessibleLeftByItsDestroyedLabelIsDefunct) {
  uitest::initUi();
  repairLabelAccessibleStates();
  repairLabelAccessibleStates();  // once is enough; twice changes nothing

  GtkWidget* label = gtk_label_new("سرورها");
  g_object_ref_sink(label);
  AtkObject* accessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(label)));
  AtkStateSet* live = atk_object_ref_state_set(accessible);
  ASSERT_NE(live, nullptr);
  EXPECT_FALSE(atk_state_set_contains_state(live, ATK_STATE_DEFUNCT));
  EXPECT_TRUE(atk_state_set_contains_state(live, ATK_STATE_MULTI_LINE)) << "the label's own states stay";
  g_object_unref(live);

  gtk_widget_destroy(label);
  g_object_unref(label);
  AtkStateSet* dead = atk_object_ref_state_set(accessible);
  ASSERT_NE(dead, nullptr) << "no state set for a destroyed label";
  EXPECT_TRUE(atk_state_set_contains_state(dead, ATK_STATE_DEFUNCT));
  g_object_unref(dead);
  g_object_unref(accessible);
}

}  // namespace
}  // namespace talvero
