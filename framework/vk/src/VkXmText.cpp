/*
 * Flattens a compound string to plain text by joining its segments, adding a newline for each
 * separator; a null or unreadable string gives "".
 */
#include "vk/VkXmText.h"

std::string vkXmStringText(XmString s)
{
    std::string text;
    XmStringContext context;
    if (!s || !XmStringInitContext(&context, s))
        return text;
    char *segment = nullptr;
    XmStringCharSet tag = nullptr;
    XmStringDirection direction;
    Boolean separator = False;
    while (XmStringGetNextSegment(context, &segment, &tag, &direction, &separator)) {
        if (segment)
            text += segment;
        if (separator)
            text += '\n';
        // Each segment's text and tag come back as new copies, so both are freed on every pass.
        XtFree(segment);
        XtFree(tag);
        segment = nullptr;
        tag = nullptr;
    }
    XmStringFreeContext(context);
    return text;
}
