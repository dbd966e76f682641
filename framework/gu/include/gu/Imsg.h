// Texts of a message table as strings, compound strings and labels.
#ifndef GU_IMSG_H
#define GU_IMSG_H

#include "ks/imsg.h"

#include <Xm/Xm.h>

class Imsg {
public:
    // The text at the 0-based index; "" for a bad table or index.
    static const char *getString(const _imsg_message_table_t *table, int index);
    // A new compound string of the text (newlines become separators); free
    // it with XmStringFree.
    static XmString getXmString(const _imsg_message_table_t *table, int index);
    // Sets the widget's labelString to the text.
    static void setLabelString(Widget w, const _imsg_message_table_t *table, int index);
    // The text used as a printf format; a new text freed with stg_free, or
    // null when memory runs out.
    static char *sprintf(const _imsg_message_table_t *table, int index, ...);
};

#endif
