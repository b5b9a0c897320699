// Widget accessibles that outlive their widgets (the accessibility bridge
// holds such references) answer "defunct" like the base widget accessible,
// and keep their own states while the widget lives.
#include "app/ui/kit/accessible_states.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <functional>

#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

TEST(AccessibleStatesTest, AnAccessibleLeftByItsDestroyedWidgetIsDefunct) {
  uitest::initUi();
  repairAccessibleStates();
  repairAccessibleStates();  // once is enough; twice changes nothing

  struct Case {
    const char* name;
    std::function<GtkWidget*()> make;
    AtkStateType ownState;  // a state the widget's accessible adds while it lives
  } cases[] = {
      {"label", [] { return gtk_label_new("سرورها"); }, ATK_STATE_MULTI_LINE},
      {"button", [] { return gtk_button_new_with_label("ادامه"); }, ATK_STATE_FOCUSABLE},
      {"toggle button", [] { return gtk_toggle_button_new_with_label("حالت تیره"); }, ATK_STATE_FOCUSABLE},
      {"entry", [] { return gtk_entry_new(); }, ATK_STATE_EDITABLE},
      {"switch", [] { return gtk_switch_new(); }, ATK_STATE_FOCUSABLE},
  };
  for (const auto& c : cases) {
    GtkWidget* widget = c.make();
    g_object_ref_sink(widget);
    AtkObject* accessible = ATK_OBJECT(g_object_ref(gtk_widget_get_accessible(widget)));
    AtkStateSet* live = atk_object_ref_state_set(accessible);
    ASSERT_NE(live, nullptr) << c.name;
    EXPECT_FALSE(atk_state_set_contains_state(live, ATK_STATE_DEFUNCT)) << c.name;
    EXPECT_TRUE(atk_state_set_contains_state(live, c.ownState)) << c.name << ": its own states stay";
    g_object_unref(live);

    gtk_widget_destroy(widget);
    g_object_unref(widget);
    AtkStateSet* dead = atk_object_ref_state_set(accessible);
    EXPECT_NE(dead, nullptr) << c.name << ": no state set once destroyed";
    if (dead) {
      EXPECT_TRUE(atk_state_set_contains_state(dead, ATK_STATE_DEFUNCT)) << c.name;
      g_object_unref(dead);
    }
    g_object_unref(accessible);
  }
}

}  // namespace
}  // namespace talvero
