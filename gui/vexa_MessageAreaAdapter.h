// How viewers and controllers show short texts in their main window's
// footer. The main window implements it.
#ifndef VEXA_MESSAGEAREAADAPTER_H
#define VEXA_MESSAGEAREAADAPTER_H

class MessageAreaAdapter {
public:
    virtual ~MessageAreaAdapter() = default;
    // The message area (hover help, tool tips, short notices).
    virtual void displayMessage(const char *text) = 0;
    // The statistics area.
    virtual void displayStatistics(const char *text) = 0;
};

#endif
