// The main window's Edit "find" and "properties" and Tools "options": each
// dialog is made on first use and kept; what it answers goes through the
// window's own operations (applyDisplayOptions, applyProperties).
#include "vexa_VynMainWin.h"

#include "vexa_DiffMergeApp.h"
#include "vexa_DocViewer.h"
#include "vexa_FindDialog.h"
#include "vexa_OptionsDialog.h"
#include "vexa_PropertiesDialog.h"
#include "vexa_RenderAttribute.h"
#include "xkestrin_msg.h"

#include "gu/Imsg.h"
#include "gu/PanedLayoutManager.h"
#include "ks/pfm.h"
#include "vk/VkApp.h"

#include <vector>

#define SOURCE "../vexa_VynMainWin"

namespace {

const char *msg(int index) { return Imsg::getString(&_xkestrin_msg_table, index); }

// At most this many panes are offered for a search.
const int MAX_FIND_VIEWERS = 32;

} // namespace

void VynMainWindow::doFind()
{
    if (!m_findDialog) {
        std::vector<DocViewer *> viewers;
        for (int i = 0; i < numViewers() && i < MAX_FIND_VIEWERS; ++i)
            viewers.push_back(viewer(i));
        m_findDialog = std::make_unique<FindDialog>(msg(XKM_FIND), viewers.data(), (int)viewers.size());
        m_findDialog->build(baseWidget());
    }
    // The selected text is searched for; without one the field keeps what
    // the user typed last.
    PLOX_CString selected;
    const bool hasSelection = m_selectionViewer && m_selectionViewer->getSelection(selected) && !selected.IsEmpty();
    m_findDialog->doFind(m_selectionViewer, hasSelection ? (const char *)selected : nullptr);
}

void VynMainWindow::doProperties()
{
    const bool merge = m_app->isMergeOperation() != 0;
    const bool files = m_app->isFileOperation() != 0;
    if (!m_propertiesDialog)
        m_propertiesDialog = std::make_unique<PropertiesDialog>(msg(XKM_PROPERTIES), (char)merge, (char)files);
    m_propertiesDialog->setIgnoreBlankOption((char)m_app->getDefaultIsIgnoreBlank(),
                                             (char)m_app->getPersistIgnoreBlank());
    if (merge && files) {
        PLOX_CStringArray labels;
        contributorLabels(labels);
        const int favoured = m_app->getBMergeFavorContrib();
        m_propertiesDialog->setContributors(labels, favoured < 0 ? 0 : favoured);
    }
    if (m_propertiesDialog->ask() != 1)
        return;
    applyProperties(m_propertiesDialog->getOutputStyle(), m_propertiesDialog->getIgnoreBlankOption(),
                    m_propertiesDialog->getIsPersistIgnoreBlank(), m_propertiesDialog->getBMergeFavorContributor());
}

void VynMainWindow::doOptions()
{
    XmRenderTable tmp_table = m_renderAttribute->duplicateRenderTable();
    PFM_ASSERT(tmp_table, SOURCE);
    if (!m_optionsDialog) {
        m_optionsDialog = std::make_unique<OptionsDialog>(theApplication, nullptr);
        m_optionsDialog->showMergeOptionsSensitive((char)m_app->isMergeOperation());
        m_optionsDialog->showFileOptionsSensitive((char)m_app->isFileOperation());
        const std::string &current = DocViewer::getCRSubstitute();
        const std::string substitutes[2] = {current, current == "+" ? DocViewer::defaultCRSubstitute() : "+"};
        m_optionsDialog->setCRSubstituteChars(substitutes, 2);
    }
    m_optionsDialog->showCROptionSensitive((char)m_app->needShowCarriageReturnOption());
    m_optionsDialog->setRenditionAttributes(tmp_table);
    m_optionsDialog->setSpacePerTab(DocViewer::getSpacePerTab());
    m_optionsDialog->setDisplayOptions(m_layout && m_layout->getLayout() == PanedLayoutManager::TopToBottom,
                                       m_app->getDefaultMergePanelArrangement(), (char)m_app->getDefaultShowCR(),
                                       DocViewer::isShowingLineNumber(), (char)m_app->getDefaultShowTooltips());
    if (m_optionsDialog->postAndWait() != 0) {
        optionsCanceled();
    } else {
        // What an earlier Cancel said no longer holds.
        displayMessage("");
        DisplayOptions o;
        char showCRs = 0, lineNumbers = 0, toolTips = 0;
        m_optionsDialog->getDisplayOptions(&o.topToBottom, &o.mergeBelow, &showCRs, &lineNumbers, &toolTips);
        o.showCRs = showCRs;
        o.showLineNumbers = lineNumbers;
        o.showToolTips = toolTips;
        o.spacesPerTab = m_optionsDialog->getSpacePerTab();
        o.crSubstitute = m_optionsDialog->getCRSubstituteChar();
        applyDisplayOptions(o, m_optionsDialog->getRenditionAttributes(),
                            m_optionsDialog->formatAttributeModified() != 0,
                            m_optionsDialog->colorAttributeModified() != 0);
    }
    // A colour change replaces the table the dialog was given (and frees
    // that one): what it holds now is the one to free.
    XmRenderTableFree(m_optionsDialog->getRenditionAttributes());
    m_optionsDialog->setRenditionAttributes(nullptr);
}
