// Told of every change of the merge: a choice made or withdrawn, and edits
// of the result pane. The merge controllers raise it; the merge window
// implements it, and stops being told as it goes.
#ifndef VEXA_MERGEEVENTLISTENER_H
#define VEXA_MERGEEVENTLISTENER_H

#include "vexa_ListenerList.h"

class DCL_MergeBlock;

class MergeEventListener : public Listening {
public:
    virtual void mergeStateChanged(DCL_MergeBlock *block, int contributor, char select) = 0;
    virtual void mergeResultsEdited(long firstLine, long lastLine) = 0;
    virtual ~MergeEventListener() = default;
};

#endif
