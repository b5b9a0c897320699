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

}  // namespace talvero
