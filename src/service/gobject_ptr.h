#pragma once

#include <glib-object.h>

#include <memory>

namespace lumicrate::service {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) g_object_unref(object);
  }
};
// Owns one reference to a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
// Owns a g_malloc'd string.
using GCharPtr = std::unique_ptr<char, GFree>;

}  // namespace lumicrate::service
