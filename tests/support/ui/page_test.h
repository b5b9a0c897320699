// A widget test of a page on a test world (the fake panel's by default):
// the world, the page's window and its modal host, torn down window first.
#pragma once

#include <gtest/gtest.h>
#include <gtkmm.h>

#include <memory>

#include "app/ui/nav/modal_host.h"
#include "tests/support/ui/page_window.h"
#include "tests/support/ui/ui_test.h"
#include "tests/support/world/panel_world.h"

namespace talvero::uitest {

template <class World = testsupport::PanelWorld>
class PageTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void TearDown() override {
    pageWindow.reset();
    world.reset();
  }

  // The page's window, of the given size.
  void openWindow(int width, int height) {
    pageWindow = std::make_unique<PageWindow>(width, height);
    window = &pageWindow->window();
    host = &pageWindow->host();
  }

 public:
  std::unique_ptr<World> world;
  std::unique_ptr<PageWindow> pageWindow;
  Gtk::Window* window = nullptr;
  ModalHost* host = nullptr;
};

}  // namespace talvero::uitest
