// The program's own classes in the diff class library: sessions that show
// the library's progress in the startup dialog and keep the display alive
// while it compares, and blocks that name themselves in the user's
// language.
#ifndef VEXA_DCLPVT_H
#define VEXA_DCLPVT_H

#include "dcl/dcl.h"

class DiffMergeApp;

class DCL_SessionTextPvt : public DCL_SessionText {
public:
    // Reports come at most once a second.
    DCL_SessionTextPvt(DiffMergeApp *app, int favouredContributor);
    ~DCL_SessionTextPvt() override;
    // A lost X connection stops the making and ends the process once what
    // was made is freed.
    int create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignoreBlanks, int compatibility,
               const char *programName) override;
    void progress_report(int percent, const PLOX_CString &text) override;
    DCL_Block *create_block() override;
    DCL_MergeBlock *create_merge_block() override;

private:
    DiffMergeApp *m_app;
};

class DCL_SessionDirPvt : public DCL_SessionDir {
public:
    explicit DCL_SessionDirPvt(DiffMergeApp *app);
    ~DCL_SessionDirPvt() override;
    int create(DCL_Status &status, const PLOX_CStringArray &paths, int merge, int ignoreBlanks, int compatibility,
               const char *programName) override;
    void progress_report(int percent, const PLOX_CString &text) override;
    DCL_Block *create_block() override;
    DCL_MergeBlock *create_merge_block() override;

private:
    DiffMergeApp *m_app;
};

class DCL_BlockPvt : public DCL_Block {
public:
    DCL_BlockPvt() = default;
    explicit DCL_BlockPvt(const DCL_BlockPvt *other);
    ~DCL_BlockPvt() override;
    DCL_Block *duplicate() const override;
    const char *get_display_name() const override;
};

class DCL_MergeBlockPvt : public DCL_MergeBlock {
public:
    DCL_MergeBlockPvt() = default;
    explicit DCL_MergeBlockPvt(const DCL_MergeBlockPvt *other);
    ~DCL_MergeBlockPvt() override;
    DCL_Block *duplicate() const override;
    const char *get_display_name() const override;
};

#endif
