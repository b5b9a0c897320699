// The product's logo image (data/logo.png of the bundle) at size x size.
#pragma once

#include <gtkmm.h>

#include <string>

namespace talvero {

// <directory of /proc/self/exe>/data/logo.png, unless a test set another file.
std::string appLogoPath();
void setAppLogoPathForTests(const std::string& path);

// Draws the logo scaled into the given square of a cairo context (a brand
// disc when the image is missing).
void paintAppLogo(const Cairo::RefPtr<Cairo::Context>& cr, double x, double y, double size);

class AppLogo : public Gtk::DrawingArea {
 public:
  explicit AppLogo(int size);
  int size() const { return size_; }

 protected:
  bool on_draw(const Cairo::RefPtr<Cairo::Context>& cr) override;

 private:
  int size_;
};

}  // namespace talvero
