#include "batch/ui/remote_job.h"

#include <algorithm>

#include "batch/batch_state.h"
#include "panels/remote.h"
#include "platform/base/console.h"
#include "platform/ui/ui.h"

RemoteJobSteps& remote_job_steps()
{
    static RemoteJobSteps steps;
    return steps;
}

void remote_job_status(const std::string& text)
{
    const auto& hook = remote_job_steps().UpdatePDaemonStatus;
    if (hook)
        hook(text);
    else
        console_print("Remote job: " + text + "\n");
}

namespace {

bool loaded(int panel) { return panel > 0 && is_panel_handle(panel); }

}  // namespace

int pdravo_panel_handle()
{
    if (!loaded(pdravo_panel)) {
        pdravo_panel = load_panel(0, "remote.uir", PDRAVO);
        if (pdravo_panel > 0)
            show_remote_job_site(pdravo_panel);
    }
    return pdravo_panel;
}

void show_remote_job_site(int panel)
{
    const RemoteJobSite& site = remote_job_site;
    set_ctrl_val(panel, PDRAVO_LOCALDR, site.root);
    set_ctrl_val(panel, PDRAVO_INPUTDIR, site.input);
    set_ctrl_val(panel, PDRAVO_OUTPUTDIR, site.output);
    set_ctrl_val(panel, PDRAVO_FAILDIR, site.fail);
    std::string chosen;
    int count = 0;
    int index = -1;
    get_num_list_items(panel, PDRAVO_USER, count);
    if (count > 0 && get_ctrl_index(panel, PDRAVO_USER, index) >= 0 && index >= 0)
        get_list_label(panel, PDRAVO_USER, index, chosen);
    clear_list(panel, PDRAVO_USER);
    for (size_t i = 0; i < site.users.size(); ++i)
        insert_list_item(panel, PDRAVO_USER, -1, site.users[i], static_cast<double>(i));
    const auto kept = std::find(site.users.begin(), site.users.end(), chosen);
    if (kept != site.users.end())
        set_ctrl_index(panel, PDRAVO_USER, static_cast<int>(kept - site.users.begin()));
}

void discard_pdravo_panel()
{
    if (loaded(pdravo_panel)) {
        hide_panel(pdravo_panel);
        discard_panel(pdravo_panel);
    }
    pdravo_panel = 0;
}

int remote_job_score_method()
{
    return loaded(pdravo_panel) ? ctrl_int(pdravo_panel, PDRAVO_METHOD1) : -1;
}
