// SPDX-License-Identifier: MIT
// The end of the program, raised by every routine that ends the call.
#pragma once

namespace tangloom {

/// Thrown by `DoorExit`, `CarrierLost`, the error trap and the start-up stops;
/// caught only in main (and by tests). Open files close on the way out.
struct ProgramEnd {
  int status = 0;
};

}  // namespace tangloom
