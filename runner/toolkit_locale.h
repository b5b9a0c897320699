// The toolkit's own texts (the entry's context menu, the Caps Lock warning,
// the file chooser) in Persian, whatever the system language.
#pragma once

inline constexpr const char* kToolkitLocale = "fa_IR.UTF-8";

// Before GTK initialises: the process takes its locale from the environment
// and its messages from `locale`. When that locale is not installed, warns
// and returns false; the toolkit's texts then follow the system language.
bool use_toolkit_locale(const char* locale = kToolkitLocale);
