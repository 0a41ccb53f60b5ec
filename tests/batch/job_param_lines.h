// Job files as a submission client writes them, for the tests and the fuzz target of the job
// reader (built once, in the test-support library).
#pragma once

#include <string>

#include "batch/job_params.h"

// The line that sets `field` to `value`: its key and the shortest form that reads back to the
// same value.
std::string format_job_param(JobField field, double value);
