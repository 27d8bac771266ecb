/*
 * Looks up a named command, prepares its arguments and turns whatever happens into a reply.
 * Registration stores one of three handler kinds under a name, and dispatch chooses the path by
 * which one is set. Raw handlers receive the call untouched, while the other two get a parsed JSON
 * object through Args. The Args readers throw ArgError on a bad key, and dispatch converts that,
 * like other standard exceptions, into an error text naming the command.
 */
#include "ipc.hpp"

#include "text.hpp"

namespace kestrune {

std::optional<std::string> header_value(const Headers& headers, std::string_view name) {
    const std::string wanted = ascii_lower(name);
    for (const auto& [key, value] : headers) {
        // The first header with a matching name decides the result; later duplicates are not
        // looked at, even when the first value is rejected.
        if (ascii_lower(key) != wanted) continue;
        for (const char c : value) {
            const auto b = static_cast<unsigned char>(c);
            if (b != '\t' && (b < 0x20 || b > 0x7E)) return std::nullopt;
        }
        return value;
    }
    return std::nullopt;
}

bool CommandCall::has_raw_body() const {
    const std::string type = ascii_lower(content_type);
    // Only the start is compared, so a type followed by parameters, such as
    // "application/octet-stream; x=1", still counts as raw.
    return type.rfind("application/octet-stream", 0) == 0;
}

namespace {

const Json* member(const Json& object, const char* key) {
    // This check also guards the optional readers: a body such as [1] is an error, not an object
    // with no keys.
    if (!object.is_object()) throw ArgError{"ожидался объект аргументов"};
    const auto it = object.find(key);
    // The pointer leads into the caller's object and is valid only while that object lives
    // unchanged.
    return it == object.end() ? nullptr : &*it;
}

ArgError wrong_type(const char* key, const char* expected) {
    return ArgError{std::string("значение «") + key + "» должно быть " + expected};
}

}  // namespace

std::string Args::text(const char* key) const {
    const Json* v = member(object_, key);
    // An explicit null counts as a missing key here, and as no value in the optional readers.
    if (!v || v->is_null()) throw ArgError{std::string("нет обязательного ключа «") + key + "»"};
    if (!v->is_string()) throw wrong_type(key, "текстом");
    return v->get<std::string>();
}

std::optional<std::string> Args::optional_text(const char* key) const {
    const Json* v = member(object_, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_string()) throw wrong_type(key, "текстом");
    return v->get<std::string>();
}

bool Args::boolean(const char* key) const {
    const Json* v = member(object_, key);
    if (!v || v->is_null()) throw ArgError{std::string("нет обязательного ключа «") + key + "»"};
    if (!v->is_boolean()) throw wrong_type(key, "логическим");
    return v->get<bool>();
}

std::optional<bool> Args::optional_boolean(const char* key) const {
    const Json* v = member(object_, key);
    if (!v || v->is_null()) return std::nullopt;
    if (!v->is_boolean()) throw wrong_type(key, "логическим");
    return v->get<bool>();
}

std::optional<std::uint64_t> Args::optional_u64(const char* key) const {
    const Json* v = member(object_, key);
    if (!v || v->is_null()) return std::nullopt;
    // The parser stores non-negative integers as unsigned, while a Json built in code from a
    // signed integer reaches the next test. -1 fails both and 5.0 is a floating-point number, so
    // each ends in the throw.
    if (v->is_number_unsigned()) return v->get<std::uint64_t>();
    if (v->is_number_integer() && v->get<std::int64_t>() >= 0) {
        return static_cast<std::uint64_t>(v->get<std::int64_t>());
    }
    throw wrong_type(key, "целым неотрицательным числом");
}

std::string unknown_command_text(std::string_view name) {
    return "Команда не найдена: " + std::string(name);
}

std::string bad_arguments_text(std::string_view name, std::string_view detail) {
    return "Неверные аргументы команды " + std::string(name) + ": " + std::string(detail);
}

std::string internal_command_error_text(std::string_view name, std::string_view detail) {
    return "Внутренняя ошибка команды " + std::string(name) + ": " + std::string(detail);
}

void CommandTable::add(std::string name, JsonHandler handler) {
    // Each add function fills exactly one handler slot, which dispatch relies on. Adding a name
    // again replaces its earlier entry, whatever kind that was.
    entries_[std::move(name)] = Entry{std::move(handler), {}, {}};
}

void CommandTable::add_raw(std::string name, RawHandler handler) {
    entries_[std::move(name)] = Entry{{}, std::move(handler), {}};
}

void CommandTable::add_async(std::string name, AsyncHandler handler) {
    entries_[std::move(name)] = Entry{{}, {}, std::move(handler)};
}

bool CommandTable::contains(std::string_view name) const {
    return entries_.find(name) != entries_.end();
}

void CommandTable::dispatch(const CommandCall& call, const Reply& reply) const {
    const auto it = entries_.find(call.name);
    if (it == entries_.end()) {
        reply(CommandOutcome::error(unknown_command_text(call.name)));
        return;
    }
    const Entry& entry = it->second;
    // Raw commands branch off before the body is examined, so their bytes are never parsed as
    // JSON.
    if (entry.raw) {
        try {
            reply(entry.raw(call));
        } catch (const std::exception& e) {
            reply(CommandOutcome::error(internal_command_error_text(call.name, e.what())));
        }
        return;
    }
    Json args;
    if (call.has_raw_body()) {
        reply(CommandOutcome::error(bad_arguments_text(call.name, "ожидался объект JSON")));
        return;
    }
    // A command without arguments may be posted with no body; it sees an empty object, so required
    // keys are still reported as missing.
    if (call.body.empty()) {
        args = Json::object();
    } else {
        // The last argument turns parser exceptions off; malformed text yields a discarded value,
        // which is tested next.
        args = Json::parse(call.body, nullptr, false);
        if (args.is_discarded()) {
            reply(CommandOutcome::error(bad_arguments_text(call.name, "тело запроса не JSON")));
            return;
        }
    }
    try {
        if (entry.json) {
            reply(entry.json(Args(args)));
        } else {
            // Args only refers to the local args object, which ends with this call. An
            // asynchronous handler must copy the values it needs before it returns, and from then
            // on it owes the reply itself.
            entry.async(Args(args), reply);
        }
    } catch (const ArgError& e) {
        // ArgError does not derive from std::exception, so the clause below would not catch it.
        reply(CommandOutcome::error(bad_arguments_text(call.name, e.message)));
    } catch (const std::exception& e) {
        reply(CommandOutcome::error(internal_command_error_text(call.name, e.what())));
    }
}

}  // namespace kestrune
