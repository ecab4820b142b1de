/*
 * Defines the shared failure text for a cancelled package operation.
 */
#pragma once

namespace quib {

inline constexpr char kPackageOperationCancelled[] = "Package operation cancelled";

}  // namespace quib
