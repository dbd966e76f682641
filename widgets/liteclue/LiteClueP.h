/* Private records of the XcgLiteClue widget. */
#ifndef VEXA_LITECLUEP_H
#define VEXA_LITECLUEP_H

#include "LiteClue.h"

#include <X11/IntrinsicP.h>
#include <X11/ShellP.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct {
    int unused;
} LiteClueClassPart;

typedef struct _LiteClueClassRec {
    CoreClassPart core_class;
    CompositeClassPart composite_class;
    ShellClassPart shell_class;
    OverrideShellClassPart override_shell_class;
    LiteClueClassPart LiteClue_class;
} LiteClueClassRec;

extern LiteClueClassRec xcgLiteClueClassRec;

/* Links of a circular list; the head is empty when it points to itself. */
typedef struct list_thread_str {
    struct list_thread_str *forw;
    struct list_thread_str *back;
} ListThread;

typedef struct {
    /* resources */
    Pixel foreground;
    XFontSet fontset;
    int waitPeriod;
    int cancelWaitPeriod;
    /* private state */
    ListThread widget_list; /* watched-widget contexts */
    Dimension font_width;   /* extent of "1" in the font set */
    Dimension font_height;
    Dimension font_baseline;
    GC text_GC;
    XtIntervalId interval_id; /* pending pop-up timer, 0 when none */
    Boolean HelpIsUp;
    Time HelpPopDownTime;
    char *shown_text; /* what the help shows, for Expose */
    int shown_size;
} LiteCluePart;

typedef struct _LiteClueRec {
    CorePart core;
    CompositePart composite;
    ShellPart shell;
    OverrideShellPart override;
    LiteCluePart liteClue;
} LiteClueRec;

#ifdef __cplusplus
}
#endif
#endif
