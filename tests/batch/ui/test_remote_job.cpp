// The remote petroleum job: its panel's defaults, the site's folders and users shown on it, the
// step table's stubs and the phase run's score method taken from the panel.
#include "batch/ui/remote_job.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/wiring.h"
#include "batch/batch_state.h"
#include "panels/panel_resources.h"
#include "panels/remote.h"
#include "phase/ui/phase_optimize_panel.h"
#include "platform/base/console.h"
#include "platform/ui/test_support.h"
#include "platform/ui/ui.h"
#include "program_state.h"

namespace {

// Each test starts with no remote job panel and fresh program state; the UI and the panel
// resources are set up once for the whole suite, before any test loads a panel.
class RemoteJobPanel : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        ui_test_start();
        register_panel_resources();
    }
    void SetUp() override
    {
        // The panel is discarded before the state reset, so the next call to pdravo_panel_handle
        // loads it anew with its defaults.
        discard_pdravo_panel();
        reset_program_state();
        console_clear();
    }
    void TearDown() override
    {
        discard_pdravo_panel();
        reset_program_state();
    }
};

int ring_value(int panel, int control)
{
    // Starts at -1, so a control the call leaves untouched reads as -1 rather than as a plausible
    // 0 or 1.
    int v = -1;
    get_ctrl_val(panel, control, v);
    return v;
}

std::string console_all()
{
    // The lines are joined with newlines so one find can search the whole console.
    std::string all;
    for (const std::string& line : console_lines())
        all += line + "\n";
    return all;
}

std::string ring_label(int panel, int control)
{
    // The label is the one at the selected index; the index stays -1 if get_ctrl_index does not
    // fill it.
    int index = -1;
    std::string label;
    get_ctrl_index(panel, control, index);
    get_list_label(panel, control, index, label);
    return label;
}

}  // namespace

TEST_F(RemoteJobPanel, DefaultsAreTheOnesAJobStartsFrom)
{
    // The first call loads the panel, and the global pdravo_panel must then hold the same handle.
    const int p = pdravo_panel_handle();
    ASSERT_GT(p, 0);
    EXPECT_EQ(p, pdravo_panel);

    struct Check {
        int control;
        int value;
    };
    const std::vector<Check> checks = {
        {PDRAVO_PLISTSAVE, 1}, {PDRAVO_KENDRICKSAVE, 1}, {PDRAVO_SAVEASSIGNED, 1},
        {PDRAVO_SAVE3, 0},     {PDRAVO_SAVEMEP, 0},      {PDRAVO_SAVESNEP, 0},
        {PDRAVO_HC, 1},        {PDRAVO_S1, 1},           {PDRAVO_N1, 1},
        {PDRAVO_O1, 1},        {PDRAVO_O2, 1},           {PDRAVO_S2, 0},
        {PDRAVO_S1O1, 0},      {PDRAVO_N1O2, 0},         {PDRAVO_N4V1O4, 0},
        {PDRAVO_N4NI1, 0},     {PDRAVO_VPORPHORIN, 0},   {PDRAVO_NIPORPHORIN, 0},
        {PDRAVO_BODFILTER, 0}, {PDRAVO_KILLDAEMON, 0},   {PDRAVO_BYPASSDEBUG, 0},
        {PDRAVO_CMIN, 1},      {PDRAVO_CMAX, 100},       {PDRAVO_HMIN, 2},
        {PDRAVO_HMAX, 200},    {PDRAVO_NMIN, 0},         {PDRAVO_NMAX, 2},
        {PDRAVO_OMIN, 0},      {PDRAVO_OMAX, 4},         {PDRAVO_SMIN, 0},
        {PDRAVO_SMAX, 2},      {PDRAVO_STEPS, 360},      {PDRAVO_MIN_NUM, 4},
        {PDRAVO_SNREL, 0},     {PDRAVO_MODE, 2},         {PDRAVO_APOD, 0},
        {PDRAVO_FILLS, 0},     {PDRAVO_TRUNC, 0},        {PDRAVO_CALMAIN, 0},
        {PDRAVO_IONTYPE, 0},   {PDRAVO_PHASEMETHOD, 0},  {PDRAVO_BASELINE, 0},
    };
    for (const Check& c : checks)
        EXPECT_EQ(ring_value(p, c.control), c.value) << "control " << c.control;
    // The oxygen classes O3 to O16 have no job key: off, a job can forbid every class.
    for (int control = PDRAVO_O16; control <= PDRAVO_O3; ++control)
        EXPECT_EQ(ring_value(p, control), 0) << "control " << control;
    // The label is compared exactly, trailing space included.
    EXPECT_EQ(ring_label(p, PDRAVO_IONTYPE), "ESI Positive ");
    EXPECT_EQ(ring_label(p, PDRAVO_MODE), "Absorption Mode");

    const std::vector<std::pair<int, double>> numbers = {
        {PDRAVO_ENDPHASE, 359.0},  {PDRAVO_NOISE, 0.5},       {PDRAVO_THRESH, 1.0},
        {PDRAVO_ENDMASS, 700.0},   {PDRAVO_STARTMASS, 300.0}, {PDRAVO_STARTPHASE, 0.0},
        {PDRAVO_KENDRICKERR, 1.0}, {PDRAVO_AUTOCALERR, 1.0},  {PDRAVO_AUTOCALERR2, 1.0},
    };
    for (const auto& [control, value] : numbers)
        EXPECT_DOUBLE_EQ(ctrl_double(p, control), value) << "control " << control;
    EXPECT_EQ(ctrl_string(p, PDRAVO_TESTCLASS), "N4V1O4");

    // The class filter's box, and the custom reference panel is declared beside it.
    std::string label;
    get_ctrl_attr(p, PDRAVO_BODFILTER, ATTR_LABEL_TEXT, label);
    EXPECT_EQ(label, "Class Filter");
    // A second panel loaded from remote.uir with no parent; it is discarded at the end so it does
    // not outlive the test.
    const int custom = load_panel(0, "remote.uir", CUSTOMP);
    ASSERT_GT(custom, 0);
    EXPECT_EQ(ctrl_string(custom, CUSTOMP_CLASS), "HC");
    EXPECT_DOUBLE_EQ(ctrl_double(custom, CUSTOMP_FINAL), 1200.0);
    discard_panel(custom);
}

TEST_F(RemoteJobPanel, ShowsTheSiteFoldersAndUsersReadOnly)
{
    // The site is set before the panel is first loaded, so the panel shows it as soon as it
    // appears.
    remote_job_site.root = "/srv/jobs";
    remote_job_site.users = {"ana", "ben"};
    const int p = pdravo_panel_handle();
    EXPECT_EQ(ctrl_string(p, PDRAVO_LOCALDR), "/srv/jobs");
    EXPECT_EQ(ctrl_string(p, PDRAVO_INPUTDIR), "Petro Incoming");
    EXPECT_EQ(ctrl_string(p, PDRAVO_OUTPUTDIR), "Processed Petro");
    EXPECT_EQ(ctrl_string(p, PDRAVO_FAILDIR), "Petro Failed");
    for (int control : {PDRAVO_LOCALDR, PDRAVO_INPUTDIR, PDRAVO_OUTPUTDIR, PDRAVO_FAILDIR}) {
        int mode = 0;
        get_ctrl_attr(p, control, ATTR_CTRL_MODE, mode);
        // CTRL_INDICATOR means the user can see the folders but not edit them.
        EXPECT_EQ(mode, CTRL_INDICATOR) << control;
    }
    EXPECT_EQ(ring_label(p, PDRAVO_USER), "ana");

    // A new list keeps the chosen user while it is still listed.
    set_ctrl_index(p, PDRAVO_USER, 1);
    remote_job_site.users = {"cleo", "ben"};
    show_remote_job_site(p);
    EXPECT_EQ(ring_label(p, PDRAVO_USER), "ben");
    int count = 0;
    get_num_list_items(p, PDRAVO_USER, count);
    EXPECT_EQ(count, 2);
}

TEST_F(RemoteJobPanel, UnsetStepsAreStubsAndStatusGoesToTheConsole)
{
    // The step table is copied and restored at the end, because the steps are shared program state
    // seen by later tests.
    RemoteJobSteps saved = remote_job_steps();
    remote_job_steps() = {};
    // With every step empty, the status text falls back to the console.
    remote_job_status("Begin Phasing");
    EXPECT_NE(console_all().find("Begin Phasing"), std::string::npos);

    std::vector<std::string> seen;
    // Once UpdatePDaemonStatus is set, the status goes to it, and the vector receives exactly one
    // entry.
    remote_job_steps().UpdatePDaemonStatus = [&](const std::string& t) { seen.push_back(t); };
    remote_job_status("Apply Phase");
    EXPECT_EQ(seen, std::vector<std::string>{"Apply Phase"});
    remote_job_steps() = saved;
}

TEST_F(RemoteJobPanel, MethodOneScoresThePhaseRunOnlyWhileThePanelIsLoaded)
{
    connect_batch();
    // connect_batch installs the hook; the reference stays valid across the panel's load and
    // discard below.
    const auto& method = phase_optimize_hooks().score_method;
    ASSERT_TRUE(method);
    // With no panel loaded the method reports -1; once loaded, the METHOD1 box decides: 0 by
    // default, 1 when set.
    EXPECT_EQ(method(), -1);
    const int p = pdravo_panel_handle();
    EXPECT_EQ(method(), 0);
    set_ctrl_val(p, PDRAVO_METHOD1, 1);
    EXPECT_EQ(method(), 1);
    discard_pdravo_panel();
    EXPECT_EQ(method(), -1);
}
