// The saved-file snack as the window draws it: the downloads' text on the
// right, then the saved path reading left to right in one piece, its
// Persian file name included; screenshots in light and dark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/ui/nav/modal_host.h"
#include "app/services/downloads/download_controller.h"
#include "app/services/downloads/downloads_texts.h"
#include "tests/support/panel/fake_panel.h"
#include "tests/support/ui/ui_test.h"

namespace talvero {
namespace {

using namespace uitest;
using testsupport::Answer;
using testsupport::FakePanel;

constexpr const char* kName = "گزارش مالی فروردین ۱۴۰۴.pdf";

class DownloadSnackTest : public testing::Test {
 protected:
  static void SetUpTestSuite() { initUi(); }
  void SetUp() override {
    char* dir = g_dir_make_tmp("snack-XXXXXX", nullptr);
    ASSERT_NE(dir, nullptr);
    root_ = dir;
    g_free(dir);
    window_ = std::make_unique<Gtk::Window>();
    setDark(*window_, false);
    window_->set_default_size(1000, 420);
    window_->add(host_);
    host_.pushRoute(*Gtk::make_managed<Gtk::Label>("صفحه"));
    window_->show_all();
    testsupport::runQueued();
  }
  void TearDown() override {
    window_.reset();
    ASSERT_EQ(std::system(("rm -rf '" + root_ + "'").c_str()), 0);
  }

  // Downloads kName from the service's file host; its snacks go to the host
  // the way the browser page hands them on.
  std::string download() {
    panel_.on("GET", "/files/r", Answer::raw(200, "%PDF-1.4\n", "application/pdf"));
    DownloadController::Options options;
    options.hosts = ServiceHosts::fromCookieDomain(".talvero.localhost");
    options.subscriptionId = "sub-1";
    options.client = &client_;
    DownloadController::Hooks hooks;
    hooks.readAccessToken = []() -> Task<std::optional<std::string>> { co_return std::string("tok"); };
    const std::string folder = root_ + "/home/user/Downloads/Talvero";
    hooks.folder = [folder] { return folder; };
    hooks.showSnack = [this](const DownloadSnack& snack) {
      SnackOptions o;
      o.durationMs = 60000;
      if (!snack.openPath.empty()) o.action = SnackAction{downloads_text::kOpenAction, [] {}};
      host_.showSnack(snack.text, o);
    };
    DownloadController controller(options, hooks);
    const std::string url = "https://files.talvero.localhost:" + std::to_string(panel_.port()) + "/files/r";
    const DownloadResult result = runUntilComplete(controller.handleDownloadRequest({url, std::string(kName)}));
    EXPECT_EQ(result.outcome, DownloadOutcome::saved);
    return result.saved ? result.saved->path : "";
  }

  // The snack's label showing `text` somewhere in it.
  Gtk::Label* snackLabel(const std::string& text) {
    if (!host_.currentSnack()) return nullptr;
    for (auto* label : findAll<Gtk::Label>(*host_.currentSnack())) {
      if (std::string(label->get_text()).find(text) != std::string::npos) return label;
    }
    return nullptr;
  }

  FakePanel panel_;
  ApiClient client_{ApiConfig{panel_.apiBase(), panel_.ca().caPem}};
  std::string root_;
  ModalHost host_;
  std::unique_ptr<Gtk::Window> window_;
};

// Where the label draws the first character of the first `part` found from
// byte `from` on: the middle of its box, in pixels from the label's left.
struct Placed {
  std::size_t end;
  double x;
};
Placed place(Gtk::Label& label, const std::string& text, const std::string& part, std::size_t from) {
  const std::size_t at = text.find(part, from);
  EXPECT_NE(at, std::string::npos) << part;
  if (at == std::string::npos) return {from, -1};
  PangoRectangle box;
  pango_layout_index_to_pos(label.get_layout()->gobj(), static_cast<int>(at), &box);
  return {at + part.size(), (box.x + box.width / 2.0) / PANGO_SCALE};
}

TEST_F(DownloadSnackTest, ThePathReadsLeftToRightAfterTheText) {
  const std::string saved = download();
  ASSERT_EQ(saved, root_ + "/home/user/Downloads/Talvero/" + kName);
  for (bool dark : {false, true}) {
    SCOPED_TRACE(dark ? "dark" : "light");
    setDark(*window_, dark);
    testsupport::runQueued();
    screenshot(*window_, dark ? "download-saved-snack-dark" : "download-saved-snack-light");
    Gtk::Label* label = snackLabel(downloads_text::kSavedPrefix);
    ASSERT_NE(label, nullptr);
    ASSERT_EQ(pango_layout_get_line_count(label->get_layout()->gobj()), 1);
    const std::string text = label->get_text();

    // Every part of the path lies right of the one before it, in the order
    // of the path; the text before the path lies right of all of them.
    std::vector<std::string> parts;
    for (const char* part : {"home", "user", "Downloads", "Talvero", "گزارش", "مالی", "فروردین", "۱۴۰۴", "pdf"}) {
      parts.push_back(part);
    }
    const Placed prefix = place(*label, text, "ذخیره", 0);
    std::size_t from = text.find(root_);
    ASSERT_NE(from, std::string::npos);
    double left = place(*label, text, root_.substr(0, 2), from).x;  // the path's leading "/t"
    from += root_.size();
    for (const auto& part : parts) {
      const Placed placed = place(*label, text, part, from);
      EXPECT_GT(placed.x, left) << part << " is drawn left of the part before it";
      left = placed.x;
      from = placed.end;
    }
    EXPECT_GT(prefix.x, left) << "the text does not come before the path";
  }
}

}  // namespace
}  // namespace talvero
