// Errors of the kernel wrapper meant for the user. The kernel folder imports nothing from outside
// itself, so these are plain errors with the `userFacing` mark, which isUserFacing accepts as it
// does for errors that crossed a worker boundary.

/** An Error whose Russian message is shown as it stands. */
export function kernelFailure(message, options) {
  const error = new Error(message, options);
  error.userFacing = true;
  return error;
}
