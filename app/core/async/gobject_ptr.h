// An owning pointer to a GObject: unreferenced when it goes, null allowed.
//   GObjectPtr<GInputStream> stream(soup_session_send_finish(...));
#pragma once

#include <glib-object.h>

#include <memory>

namespace talvero {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object) g_object_unref(object);
  }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace talvero
