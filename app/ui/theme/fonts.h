// The bundle's fonts, registered with fontconfig for this process only.
#pragma once

#include <string>

namespace talvero {

// <directory of /proc/self/exe>/data/fonts, unless a test set another folder.
std::string bundleFontsDir();
void setBundleFontsDirForTests(const std::string& dir);

// Adds every .ttf/.otf of the folder to the process's font configuration
// (nothing is installed for the user) and tells Pango. Returns the number of
// files added; safe to call again.
int registerBundleFonts(const std::string& dir = bundleFontsDir());

// Text sizes follow the desktop's text scale: a size given in pixels of the
// design (at 96 dpi) becomes points, which the toolkit turns into pixels at
// the screen's resolution (the desktop's text scaling and GDK_DPI_SCALE both
// end up there). In Pango units, for pango_attr_size_new / set_size.
int textPoints(double px);

// The desktop's text scale now: the screen's resolution over 96 (1 when the
// display sets none).
double desktopTextScale();

}  // namespace talvero
