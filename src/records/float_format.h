// Number texts of written records: the shortest decimal text that reads back
// as the same value, in the layout JSON readers everywhere accept (1.0,
// 0.001, 1e-7, 1.5e20). A single-precision value is shortened as a float,
// so 0.9f is written "0.9", not "0.8999999761581421".
#pragma once

#include <string>

namespace records {

// Null for NaN and the infinities (JSON has no form for them).
std::string format_f64(double value);
std::string format_f32(float value);

}  // namespace records
