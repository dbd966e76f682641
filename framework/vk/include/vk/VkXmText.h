// Plain text of a compound string, separators as newlines.
#ifndef VK_VKXMTEXT_H
#define VK_VKXMTEXT_H

#include <Xm/Xm.h>
#include <string>

std::string vkXmStringText(XmString s);

#endif
