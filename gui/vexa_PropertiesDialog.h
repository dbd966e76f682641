// The properties dialog: the line termination of the merge result, whether
// white space is ignored in the comparison (and whether that is saved as a
// preference) and, in a merge that ignores it, the contributor whose white
// space is taken. The main window fills it, asks it and applies the answer.
#ifndef VEXA_PROPERTIESDIALOG_H
#define VEXA_PROPERTIESDIALOG_H

#include "mcl/plox.h"
#include "vkext/Vkext.h"

#include <memory>

class VkPvtRadioBox;

class PropertiesDialog : public VkextGenericDialog {
public:
    PropertiesDialog(const char *name, char merge, char fileOperation);
    ~PropertiesDialog() override;
    const char *className() override { return "PropertiesDialog"; }

    // Posts modally; 1 when the user pressed OK.
    int ask(Widget parent = nullptr, const char *text = nullptr) override;

    // The toggles, when they exist, are set without notification.
    void setIgnoreBlankOption(char ignore, char persist);
    char getIgnoreBlankOption();
    char getIsPersistIgnoreBlank();
    // The contributors offered for white space and the favoured position
    // (out of range: the first).
    void setContributors(const PLOX_CStringArray &names, int favoured);
    int getBMergeFavorContributor();
    // 0 as the contributors have it, 1 LF, 2 CR LF.
    int getOutputStyle();

    static void ignoreBlankToggled(Widget, XtPointer, XtPointer);

    VkPvtRadioBox *lineTermination() const { return m_radio.get(); }
    Widget contribCombo() const { return m_contrib; }

protected:
    Widget createDialog(Widget parent) override;

private:
    std::unique_ptr<VkPvtRadioBox> m_radio;
    Widget m_ignore = nullptr;
    Widget m_contrib = nullptr;
    Widget m_persist = nullptr;
    PLOX_CStringArray m_contributors;
    int m_favoured = 0;
    char m_merge;
    char m_ignore_flag = 0;
    char m_file_operation;
    char m_persist_flag = 0;
    int m_output_style = 0;
};

#endif
