// The JSON report of a batch: for each file its input and output names,
// whether it was saved (or why not), the distortions found and fixed per
// channel, the skips, and the messages of every step. Strings of any bytes
// are written losslessly (json_text.h); the files follow each other one per
// line.
#pragma once

#include <string>
#include <vector>

#include "app/batch/batch_job.h"
#include "app/batch/batch_runner.h"

namespace vm {

std::string ReportText(const BatchJob& job, const std::vector<FileResult>& results);

}  // namespace vm
