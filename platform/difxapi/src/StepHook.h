// The hooks with which the tests stop or fail a store call at each of its steps: no-ops in the
// shipped library, built only into the one the tests link (see StepHook.cpp).
#pragma once

namespace difx {

// Marks the end of a file operation of the call.
void Step();
// Starts the count of a call's steps.
void ResetSteps();
// Whether the install's next operation is to fail (the last error set as a refused write's).
bool FailsNow();
// Whether every write of driverstore.ini fails from the failed operation on.
bool StoreWritesFail();

}  // namespace difx
