// A GInputStream over a BodyReader, so WebKit pulls a scheme response's body piece by piece.
// GIO runs the reads of such a stream on its worker threads, off the main loop.
#pragma once

#include <gio/gio.h>

#include <memory>

#include "src/shell.hpp"

namespace kestrune {

// A new stream (one reference, owned by the caller) that keeps `reader` until it is finalized.
GInputStream* reader_input_stream_new(std::shared_ptr<BodyReader> reader);

}  // namespace kestrune
