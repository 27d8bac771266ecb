/*
 * Wraps a BodyReader in a GObject type that GIO can read as an ordinary or a pollable input
 * stream. Blocking and non-blocking reads both end in read_from, which turns the reader's result
 * into GIO's count-or-error form. The stream owns one share of the reader from its creation until
 * finalize.
 */
#include "reader_stream.hpp"

#include <string>

namespace kestrune {
namespace {

struct ReaderStream {
    GInputStream parent;
    // A pointer to the shared_ptr, because GObject allocates and frees this struct as plain memory
    // and runs no C++ constructors or destructors on it.
    std::shared_ptr<BodyReader>* reader;
};

struct ReaderStreamClass {
    GInputStreamClass parent_class;
};

GType reader_stream_get_type();
#define KESTRUNE_READER_STREAM(o) (G_TYPE_CHECK_INSTANCE_CAST((o), reader_stream_get_type(), ReaderStream))

// A count of 0 goes through unchanged, which GIO takes as the end of the stream; -1 always comes
// with `error` set.
gssize read_from(ReaderStream* self, void* buffer, gsize count, GError** error) {
    std::string text;
    const auto got = (*self->reader)->read(static_cast<char*>(buffer), count, text);
    if (!got) {
        g_set_error(error, G_IO_ERROR, G_IO_ERROR_FAILED, "Read error: %s", text.c_str());
        return -1;
    }
    return static_cast<gssize>(*got);
}

gssize reader_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable*, GError** error) {
    return read_from(KESTRUNE_READER_STREAM(stream), buffer, count, error);
}

// Pollable and always readable, as a memory stream is: GIO then reads each piece at once on
// the loop that asked for it, without a round trip through a worker thread per piece.
gboolean reader_stream_is_readable(GPollableInputStream*) { return TRUE; }

// The zero timeout is due at once, so the returned source fires on the loop's next pass. As a
// child source it is referenced by its parent, hence the unref of our own reference.
GSource* reader_stream_create_source(GPollableInputStream* stream, GCancellable* cancellable) {
    GSource* ready = g_timeout_source_new(0);
    GSource* source = g_pollable_source_new_full(stream, ready, cancellable);
    g_source_unref(ready);
    return source;
}

gssize reader_stream_read_nonblocking(GPollableInputStream* stream, void* buffer, gsize count, GError** error) {
    return read_from(KESTRUNE_READER_STREAM(stream), buffer, count, error);
}

void reader_stream_pollable_init(GPollableInputStreamInterface* iface) {
    iface->is_readable = reader_stream_is_readable;
    iface->create_source = reader_stream_create_source;
    iface->read_nonblocking = reader_stream_read_nonblocking;
}

G_DEFINE_TYPE_WITH_CODE(ReaderStream, reader_stream, G_TYPE_INPUT_STREAM,
                        G_IMPLEMENT_INTERFACE(G_TYPE_POLLABLE_INPUT_STREAM, reader_stream_pollable_init))

void reader_stream_finalize(GObject* object) {
    // Drops this stream's share of the reader; deleting the null left by init is harmless. The
    // parent's finalize must come last, since it goes on to release the instance.
    delete KESTRUNE_READER_STREAM(object)->reader;
    G_OBJECT_CLASS(reader_stream_parent_class)->finalize(object);
}

void reader_stream_class_init(ReaderStreamClass* klass) {
    G_INPUT_STREAM_CLASS(klass)->read_fn = reader_stream_read;
    G_OBJECT_CLASS(klass)->finalize = reader_stream_finalize;
}

void reader_stream_init(ReaderStream* self) { self->reader = nullptr; }

}  // namespace

GInputStream* reader_input_stream_new(std::shared_ptr<BodyReader> reader) {
    auto* stream = static_cast<ReaderStream*>(g_object_new(reader_stream_get_type(), nullptr));
    stream->reader = new std::shared_ptr<BodyReader>(std::move(reader));
    return G_INPUT_STREAM(stream);
}

}  // namespace kestrune
