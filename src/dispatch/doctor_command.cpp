#include "dispatch/doctor_command.h"

#include "cli/error_report.h"
#include "integration/doctor.h"

namespace dispatch {

base::Status run_doctor_command(const cli::cmd::Doctor& command) {
  // The report says everything: a failed check ends with status 1 only.
  if (doctor::run_doctor(command.path)) return std::unexpected(cli::already_reported());
  return {};
}

}  // namespace dispatch
