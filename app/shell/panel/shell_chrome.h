// The two layouts' chrome of the panel shell: the phone's app bar, floating
// bottom bar and menu sheet; the side rail of the tablet (compact) and
// desktop (wide) layouts; their items and the count pill.
#pragma once

#include "app/shell/panel/shell_app_bar.h"
#include "app/shell/panel/shell_bottom_bar.h"
#include "app/shell/panel/shell_chrome_item.h"
#include "app/shell/panel/shell_menu_sheet.h"
#include "app/shell/panel/shell_rail.h"
