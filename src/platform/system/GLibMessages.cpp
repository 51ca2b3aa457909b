/*
 * Routes GLib's structured log messages, and the text of g_print and g_printerr, into the
 * program's Log by installing a writer function and two print handlers.
 */
#include "platform/system/GLibMessages.h"

#include "platform/foundation/Log.h"

#include <cstring>
#include <glib.h>

namespace platform {

namespace {

GLogWriterOutput writeToLog(GLogLevelFlags level, const GLogField* fields, gsize count, gpointer) {
    // Only a GLIB_DOMAIN field whose length is negative is taken, since that length marks a
    // NUL-terminated string.
    const char* domain = nullptr;
    for (gsize i = 0; i < count; ++i)
        if (std::strcmp(fields[i].key, "GLIB_DOMAIN") == 0 && fields[i].length < 0)
            domain = static_cast<const char*>(fields[i].value);
    // Messages that GLib's own writer would drop, such as debug messages not named in
    // G_MESSAGES_DEBUG, are dropped here too.
    if (g_log_writer_default_would_drop(level, domain))
        return G_LOG_WRITER_HANDLED;
    // FALSE asks for no colour escapes. The formatted line is allocated by GLib and freed with
    // g_free.
    gchar* line = g_log_writer_format_fields(level, fields, count, FALSE);
    Log(line);
    g_free(line);
    return G_LOG_WRITER_HANDLED;
}

void printToLog(const gchar* text) {
    Log(text);
}

} // namespace

void sendGLibMessagesToLog() {
    g_log_set_writer_func(writeToLog, nullptr, nullptr);
    g_set_print_handler(printToLog);
    g_set_printerr_handler(printToLog);
}

} // namespace platform
