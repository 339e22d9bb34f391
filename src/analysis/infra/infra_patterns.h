// The built-in expressions of the infrastructure scan, each compiled once
// per process on first use and then only read. A failure to compile is a
// programming error and stops the process.
#pragma once

#include "base/regex.h"

namespace infra {

// variable "NAME": group 1 the name.
const base::Regex& tf_var_pattern();
// image = "ref": group 1 the image.
const base::Regex& tf_image_pattern();
// NAME = "value" at the start of a line: group 1 the name, group 2 the value.
const base::Regex& tf_kv_pattern();
// secrets.NAME in a workflow: group 1 the name.
const base::Regex& workflow_secret_pattern();

}  // namespace infra
