/*
 * Implements a GtkIMContext subclass whose pre-edit text lives in a heap std::string that each
 * instance creates in init and deletes in finalize. Key presses reach scripted_filter, which
 * grows, shrinks, commits or drops that text and reports each change through `changed` as GTK's
 * preedit-start, preedit-changed and preedit-end signals. get_preedit_string hands the widget a
 * copy of the text with its cursor at the end, and reset drops the text. The kvntest functions
 * create an instance and release it.
 */
#include "ScriptedInputMethod.h"

#include <gdk/gdkkeysyms.h>
#include <gtk/gtk.h>

#include <map>
#include <string>

namespace {

// The GtkIMContext must be the first member, so that the GtkIMContext* GTK passes in can be cast
// to ScriptedIm*. GObject allocates instances without running C++ constructors, so the string is
// held by pointer and made in scripted_im_init.
struct ScriptedIm {
    GtkIMContext parent;
    std::string* preedit;
};

struct ScriptedImClass {
    GtkIMContextClass parent;
};

// Generates scripted_im_get_type and scripted_im_parent_class, and requires the
// scripted_im_class_init and scripted_im_init defined below.
G_DEFINE_TYPE(ScriptedIm, scripted_im, GTK_TYPE_IM_CONTEXT)

std::string conversion(const std::string& letters) {
    // Letter runs missing from the table come back unchanged, so "abc" commits as "abc".
    static const std::map<std::string, std::string> table = {{"zhang", "张"}, {"san", "三"}, {"ni", "你"}};
    const auto found = table.find(letters);
    return found == table.end() ? letters : found->second;
}

// preedit-start fires only when the first letter begins a pre-edit, and preedit-end fires only
// when the pre-edit has become empty.
void changed(GtkIMContext* context, bool started, bool ended) {
    if (started) g_signal_emit_by_name(context, "preedit-start");
    g_signal_emit_by_name(context, "preedit-changed");
    if (ended) g_signal_emit_by_name(context, "preedit-end");
}

gboolean scripted_filter(GtkIMContext* context, GdkEventKey* event) {
    auto* self = reinterpret_cast<ScriptedIm*>(context);
    std::string& preedit = *self->preedit;
    const guint key = event->keyval;
    const bool letter = key >= GDK_KEY_a && key <= GDK_KEY_z;
    const bool composing = !preedit.empty();
    // Returning FALSE lets the widget handle the key itself, so Backspace with no pre-edit still
    // deletes text in the field.
    if (!letter && !composing) return FALSE;
    // Key releases never change state. They are still claimed whenever the press would have been,
    // and while composing every key is claimed.
    if (event->type != GDK_KEY_PRESS) return letter || composing;
    if (letter) {
        // GDK_KEY_a through GDK_KEY_z are consecutive, so the offset from GDK_KEY_a gives the
        // ASCII letter.
        preedit += static_cast<char>('a' + (key - GDK_KEY_a));
        changed(context, !composing, false);
        return TRUE;
    }
    // This point is only reached while composing, because a non-letter with an empty pre-edit
    // returned earlier, so pop_back never runs on an empty string.
    if (key == GDK_KEY_BackSpace) {
        preedit.pop_back();
        changed(context, false, preedit.empty());
        return TRUE;
    }
    // The pre-edit is cleared and ended before commit is emitted, so the widget sees no pre-edit
    // when the committed text arrives.
    if (key == GDK_KEY_space || key == GDK_KEY_Return) {
        const std::string text = conversion(preedit);
        preedit.clear();
        changed(context, false, true);
        g_signal_emit_by_name(context, "commit", text.c_str());
        return TRUE;
    }
    if (key == GDK_KEY_Escape) {
        preedit.clear();
        changed(context, false, true);
        return TRUE;
    }
    // While composing, any other key is swallowed so it cannot reach the field.
    return TRUE;
}

void scripted_preedit(GtkIMContext* context, gchar** text, PangoAttrList** attributes, gint* cursor) {
    auto* self = reinterpret_cast<ScriptedIm*>(context);
    if (text) *text = g_strdup(self->preedit->c_str());
    if (attributes) *attributes = pango_attr_list_new();
    // The cursor counts characters, not bytes, so "ni" gives 2.
    if (cursor) *cursor = static_cast<gint>(g_utf8_strlen(self->preedit->c_str(), -1));
}

void scripted_reset(GtkIMContext* context) {
    auto* self = reinterpret_cast<ScriptedIm*>(context);
    // Nothing is emitted when there is nothing to drop.
    if (self->preedit->empty()) return;
    self->preedit->clear();
    changed(context, false, true);
}

void scripted_finalize(GObject* object) {
    delete reinterpret_cast<ScriptedIm*>(object)->preedit;
    G_OBJECT_CLASS(scripted_im_parent_class)->finalize(object);
}

void scripted_im_class_init(ScriptedImClass* klass) {
    auto* im = GTK_IM_CONTEXT_CLASS(klass);
    im->filter_keypress = scripted_filter;
    im->get_preedit_string = scripted_preedit;
    im->reset = scripted_reset;
    G_OBJECT_CLASS(klass)->finalize = scripted_finalize;
}

void scripted_im_init(ScriptedIm* self) { self->preedit = new std::string; }

}  // namespace

namespace kvntest {

void* newScriptedInputMethod() { return g_object_new(scripted_im_get_type(), nullptr); }

void releaseInputMethod(void* context) {
    if (context) g_object_unref(context);
}

}  // namespace kvntest
