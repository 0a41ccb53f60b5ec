// tavix-analysis: starts the user interface, binds the callbacks of every subsystem and runs the
// program: start-up, the consent panel, the event loop and the exit steps.
#include "app/wiring.h"
#include "panels/panel_resources.h"
#include "platform/base/files.h"
#include "platform/ui/ui.h"
#include "process/fft.h"
#include "shell/startup.h"

int main(int argc, char** argv)
{
    ui_start(argc, argv);
    register_panel_resources();
    connect_program();
    // Measured transform plans of earlier runs; new lengths are measured in the background.
    fft_wisdom_start(fft_wisdom_default_file());
    return run_tavix_analysis(program_folder());
}
