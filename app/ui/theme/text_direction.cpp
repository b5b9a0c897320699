#include "app/ui/theme/text_direction.h"

namespace talvero {

namespace {

// Runs before the label's own draw handler: the label builds its layout
// lazily and anew after every change of text, attributes or style, so the
// setting is renewed on the layout that is about to be drawn.
gboolean beforeLabelDraw(GtkWidget* widget, cairo_t*, gpointer) {
  applyWidgetTextDirection(GTK_LABEL(widget));
  return FALSE;
}

// Every label is shown before it is drawn: it gets its draw handler then,
// once. (GTK skips the draw signal, and so emission hooks, for a widget
// without handlers.)
gboolean onShown(GSignalInvocationHint*, guint count, const GValue* values, gpointer) {
  static const GQuark mark = g_quark_from_static_string("talvero-widget-text-direction");
  if (count == 0) return TRUE;
  GObject* object = static_cast<GObject*>(g_value_get_object(&values[0]));
  if (GTK_IS_LABEL(object) && !g_object_get_qdata(object, mark)) {
    g_object_set_qdata(object, mark, GINT_TO_POINTER(1));
    g_signal_connect(object, "draw", G_CALLBACK(beforeLabelDraw), nullptr);
  }
  return TRUE;  // stay installed
}

}  // namespace

void applyWidgetTextDirection(GtkLabel* label) {
  // The widget's Pango context carries its direction as the base direction;
  // with auto-direction off every paragraph takes it.
  PangoLayout* layout = gtk_label_get_layout(label);
  if (layout && pango_layout_get_auto_dir(layout)) pango_layout_set_auto_dir(layout, FALSE);
}

void followTextDirection(Gtk::Widget& widget, const std::string& text) {
  // Pango resolves the direction of a layout's first paragraph with
  // auto-direction on.
  auto layout = widget.create_pango_layout(Glib::ustring(text).substr(0, 512));
  layout->set_auto_dir(true);
  PangoLayoutLine* first = pango_layout_get_line_readonly(layout->gobj(), 0);
  if (!first) return;
  switch (static_cast<PangoDirection>(first->resolved_dir)) {
    case PANGO_DIRECTION_LTR:
      widget.set_direction(Gtk::TEXT_DIR_LTR);
      break;
    case PANGO_DIRECTION_RTL:
      widget.set_direction(Gtk::TEXT_DIR_RTL);
      break;
    default:
      break;
  }
}

void installWidgetTextDirection() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  g_signal_add_emission_hook(g_signal_lookup("show", GTK_TYPE_WIDGET), 0, onShown, nullptr, nullptr);
}

}  // namespace talvero
