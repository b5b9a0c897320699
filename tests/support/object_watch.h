// Watches a GObject until it is finalized, without holding it.
#pragma once

#include <glib-object.h>

namespace talvero::testsupport {

struct ObjectWatch {
  gpointer object;  // null once the object is finalized
  explicit ObjectWatch(gpointer o) : object(o) { g_object_add_weak_pointer(G_OBJECT(o), &object); }
  ~ObjectWatch() {
    if (object) g_object_remove_weak_pointer(G_OBJECT(object), &object);
  }
  ObjectWatch(const ObjectWatch&) = delete;
  ObjectWatch& operator=(const ObjectWatch&) = delete;
};

}  // namespace talvero::testsupport
