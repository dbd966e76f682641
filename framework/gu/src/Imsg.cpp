/*
 * Reads a message table's texts with range checks, turning a bad table or index into "", and hands
 * them out as compound strings, label strings or printf-formatted copies.
 */
#include "gu/Imsg.h"

#include "ks/stg.h"

#include <cstdarg>
#include <cstdio>

const char *Imsg::getString(const _imsg_message_table_t *table, int index)
{
    if (!table || !table->texts || index < 0 || index >= IMSG_TABLE_COUNT(table))
        return "";
    const char *text = table->texts[index];
    return text ? text : "";
}

XmString Imsg::getXmString(const _imsg_message_table_t *table, int index)
{
    return XmStringCreateLtoR(const_cast<char *>(getString(table, index)), (char *)XmFONTLIST_DEFAULT_TAG);
}

void Imsg::setLabelString(Widget w, const _imsg_message_table_t *table, int index)
{
    if (!w)
        return;
    XmString s = getXmString(table, index);
    XtVaSetValues(w, XmNlabelString, s, nullptr);
    XmStringFree(s);
}

char *Imsg::sprintf(const _imsg_message_table_t *table, int index, ...)
{
    const char *format = getString(table, index);
    va_list ap;
    va_start(ap, index);
    va_list copy;
    va_copy(copy, ap);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    // The first pass, on a copy of the arguments, only measures the text. The original list is
    // then used for the write, since a va_list cannot be read twice.
    int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    // A negative count from a bad format still gives a one-byte empty text.
    char *text = static_cast<char *>(stg_malloc(n > 0 ? (std::size_t)n + 1 : 1));
    if (text) {
        if (n > 0)
            std::vsnprintf(text, (std::size_t)n + 1, format, ap);
        else
            text[0] = '\0';
    }
#pragma GCC diagnostic pop
    va_end(ap);
    return text;
}
