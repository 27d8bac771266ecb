// The project's own error for texts meant for the user: its message is a finished Russian
// sentence that is shown as it stands. Errors of libraries and the platform are anything else.
// Its name stays "Error": code tells it apart by its class, and it prints like any other error.

export class UserFacingError extends Error {}

/** True for the project's own errors, also after one crossed a worker boundary as a plain record. */
export function isUserFacing(error) {
  return error instanceof UserFacingError || error?.userFacing === true;
}
