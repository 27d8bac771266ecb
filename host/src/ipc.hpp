// The command transport: the table of named commands, their argument readers and the
// rule for request headers. The platform layer feeds it requests from the ipc scheme.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell.hpp"

namespace kestrune {

using Json = nlohmann::json;

// Value of a request header (name compared case-insensitively). A value holding a byte
// outside printable ASCII other than tab counts as absent, like a missing header.
std::optional<std::string> header_value(const Headers& headers, std::string_view name);

// Outcome of a command: a JSON value, or one error text shown to the user as it stands.
struct CommandOutcome {
    bool ok = true;
    std::string text;  // serialized JSON when ok, the error message otherwise

    static CommandOutcome value(const Json& v) { return {true, v.dump()}; }
    static CommandOutcome null() { return {true, "null"}; }
    static CommandOutcome error(std::string message) { return {false, std::move(message)}; }
};
using Reply = std::function<void(CommandOutcome)>;

// One call as it arrives: the body is JSON for ordinary commands and raw bytes
// (application/octet-stream) for raw-body commands.
struct CommandCall {
    std::string name;
    std::string content_type;
    Headers headers;
    std::string body;

    bool has_raw_body() const;
};

// Typed access to a JSON argument object; a missing key or a wrong type throws ArgError,
// which the transport reports with its own text.
class Args {
public:
    explicit Args(const Json& object) : object_(object) {}
    std::string text(const char* key) const;
    std::optional<std::string> optional_text(const char* key) const;
    bool boolean(const char* key) const;
    std::optional<bool> optional_boolean(const char* key) const;
    std::optional<std::uint64_t> optional_u64(const char* key) const;
    const Json& raw() const { return object_; }

private:
    const Json& object_;
};

struct ArgError {
    std::string message;
};

// Transport texts: these are the shell's own answers, never a command's.
std::string unknown_command_text(std::string_view name);
std::string bad_arguments_text(std::string_view name, std::string_view detail);
std::string internal_command_error_text(std::string_view name, std::string_view detail);

class CommandTable {
public:
    using JsonHandler = std::function<CommandOutcome(const Args&)>;
    using RawHandler = std::function<CommandOutcome(const CommandCall&)>;
    using AsyncHandler = std::function<void(const Args&, Reply)>;

    void add(std::string name, JsonHandler handler);
    void add_raw(std::string name, RawHandler handler);
    void add_async(std::string name, AsyncHandler handler);

    bool contains(std::string_view name) const;
    // Runs the command; an unknown name is answered with the transport's not-found text.
    void dispatch(const CommandCall& call, const Reply& reply) const;

private:
    struct Entry {
        JsonHandler json;
        RawHandler raw;
        AsyncHandler async;
    };
    std::map<std::string, Entry, std::less<>> entries_;
};

}  // namespace kestrune
