/*
 * Follows a page's command from its parts to the whole: header and percent decoding first, then
 * dispatch through a CommandTable, then the ipc scheme handler that checks method and origin and
 * turns outcomes into status codes. The table tests and the scheme tests share the commands of
 * sample_table. The helpers run and call_scheme turn a reply callback into a return value, which
 * works only while the reply comes before the call returns.
 */
#include <gtest/gtest.h>

#include "src/ipc.hpp"
#include "src/ipc_scheme.hpp"
#include "src/text.hpp"

namespace kestrune {
namespace {

TEST(HeaderRule, NonPrintableValuesCountAsAbsent) {
    struct Case {
        std::string value;
        bool present;
    };
    // A tab and an empty value still count as present. One control byte, DEL or non-ASCII byte
    // makes the whole header absent; the value is not cut or repaired.
    const Case cases[] = {
        {"/tmp/a%20b.stl", true},   {"tab\tinside", true},     {"", true},
        {"line\nbreak", false},     {"bell\x07", false},       {"del\x7F", false},
        {"\xD0\x9F\xD1\x83", false}, {"~ printable !", true},
    };
    for (const auto& c : cases) {
        // Stored in mixed case and looked up in lower case, so the match must ignore case.
        const Headers headers = {{"X-File-Path", c.value}};
        const auto got = header_value(headers, "x-file-path");
        EXPECT_EQ(got.has_value(), c.present) << c.value;
        if (c.present) {
            EXPECT_EQ(*got, c.value);
        }
    }
    EXPECT_EQ(header_value({}, "x-file-path"), std::nullopt);
}

TEST(PercentDecoding, DecodesUtf8AndReportsInvalidSequences) {
    const auto cyrillic = percent_decode_utf8("%2Fhome%2F%D0%9C%D0%BE%D0%B8%20%D0%BC%D0%BE%D0%B4%D0%B5%D0%BB%D0%B8");
    ASSERT_TRUE(cyrillic.text);
    EXPECT_EQ(*cyrillic.text, "/home/Мои модели");

    EXPECT_EQ(*percent_decode_utf8("a+b%2").text, "a+b%2");  // '+' and a cut escape stay
    // "%zz" has no hex digits and stays as text, while the "%41" right after it still becomes "A".
    EXPECT_EQ(*percent_decode_utf8("%zz%41").text, "%zzA");

    // The single decoded byte 0xFF cannot start a UTF-8 sequence, so the error names byte 0.
    const auto bad = percent_decode_utf8("%FF");
    EXPECT_FALSE(bad.text);
    EXPECT_EQ(bad.error, "недопустимая последовательность UTF-8 с байта 0");
    // Overlong form and a lone surrogate are not UTF-8 either.
    EXPECT_FALSE(percent_decode_utf8("ok%C0%AF").text);
    // ED A0 80 would encode U+D800, a surrogate.
    EXPECT_FALSE(percent_decode_utf8("%ED%A0%80").text);
}

TEST(LossyUtf8, ReplacesEachInvalidByte) {
    // The literal is split before "b" because b is a hex digit and would otherwise be read as part
    // of the \xFE escape.
    EXPECT_EQ(to_utf8_lossy("a\xFF\xFE" "b"), "a\xEF\xBF\xBD\xEF\xBF\xBD" "b");
    EXPECT_EQ(to_utf8_lossy("Деталь"), "Деталь");
    // E2 82 is the start of a three-byte sequence. Its two bytes give two replacement characters,
    // not one for the pair.
    EXPECT_EQ(to_utf8_lossy("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut sequence
}

// The callback writes to locals by reference, so dispatch must reply before it returns. Without a
// reply the expectation fails, but the default outcome is still returned and the caller's checks
// go on.
CommandOutcome run(const CommandTable& table, CommandCall call) {
    CommandOutcome out;
    bool replied = false;
    table.dispatch(call, [&](CommandOutcome o) {
        out = std::move(o);
        replied = true;
    });
    EXPECT_TRUE(replied);
    return out;
}

CommandTable sample_table() {
    CommandTable t;
    t.add("echo_path", [](const Args& a) { return CommandOutcome::value(a.text("path")); });
    t.add("watch", [](const Args& a) {
        // The optional keeps null apart from 0: a null knownSize is answered as null.
        const auto size = a.optional_u64("knownSize");
        return CommandOutcome::value(Json{{"enabled", a.boolean("enabled")},
                                          {"size", size ? Json(*size) : Json(nullptr)}});
    });
    // A raw command receives the whole call with its body undecoded, so it has to check the body
    // type itself.
    t.add_raw("take_bytes", [](const CommandCall& c) {
        if (!c.has_raw_body()) return CommandOutcome::error("Ожидались бинарные данные");
        return CommandOutcome::value(c.body.size());
    });
    // The return type is spelled out because a lambda that only throws would deduce void. Dispatch
    // has to catch the exception and answer with its text.
    t.add("explodes", [](const Args&) -> CommandOutcome { throw std::runtime_error("boom"); });
    return t;
}

TEST(CommandTable, DecodesArgumentsAndReportsTransportErrors) {
    const CommandTable t = sample_table();
    const std::string json = "application/json";
    // The outcome's text is JSON, so a string result keeps its quotes.
    EXPECT_EQ(run(t, {"echo_path", json, {}, R"({"path":"/a b"})"}).text, R"("/a b")");
    EXPECT_EQ(run(t, {"watch", json, {}, R"({"enabled":true,"knownSize":null})"}).text,
              R"({"enabled":true,"size":null})");
    EXPECT_EQ(run(t, {"watch", json, {}, R"({"enabled":false,"knownSize":42})"}).text,
              R"({"enabled":false,"size":42})");

    struct Case {
        std::string name, body, text;
    };
    // The first four cases fail while arguments are decoded and name the command, and the key
    // where one is at fault. "Echo_Path" shows that command names are case-sensitive.
    const Case failures[] = {
        {"echo_path", "{}", "Неверные аргументы команды echo_path: нет обязательного ключа «path»"},
        {"echo_path", R"({"path":5})", "Неверные аргументы команды echo_path: значение «path» должно быть текстом"},
        {"echo_path", "not json", "Неверные аргументы команды echo_path: тело запроса не JSON"},
        {"watch", R"({"enabled":true,"knownSize":-1})", "Неверные аргументы команды watch: значение «knownSize» должно быть целым неотрицательным числом"},
        {"Echo_Path", "{}", "Команда не найдена: Echo_Path"},
        {"explodes", "{}", "Внутренняя ошибка команды explodes: boom"},
    };
    for (const auto& c : failures) {
        const auto out = run(t, {c.name, json, {}, c.body});
        EXPECT_FALSE(out.ok) << c.name;
        EXPECT_EQ(out.text, c.text);
    }
}

TEST(CommandTable, RawCommandsSeeTheBodyTypeAndOrdinaryOnesRefuseBytes) {
    const CommandTable t = sample_table();
    // The length 3 is given because the data starts with a NUL byte; built from the bare literal,
    // the string would be empty and the answer 0.
    EXPECT_EQ(run(t, {"take_bytes", "application/octet-stream", {}, std::string("\0\1\2", 3)}).text, "3");
    const auto json_body = run(t, {"take_bytes", "application/json", {}, "{}"});
    EXPECT_FALSE(json_body.ok);
    EXPECT_EQ(json_body.text, "Ожидались бинарные данные");
    // The body type alone decides here: the message asks for a JSON object, unlike the "not JSON"
    // message for bad text sent as JSON.
    const auto bytes_to_json = run(t, {"echo_path", "application/octet-stream", {}, "xyz"});
    EXPECT_FALSE(bytes_to_json.ok);
    EXPECT_EQ(bytes_to_json.text, "Неверные аргументы команды echo_path: ожидался объект JSON");
}

// Like run, this needs the reply before the handler returns, since the callback writes to a local.
SchemeResponse call_scheme(const CommandTable& table, SchemeRequest req) {
    SchemeResponse out;
    handle_ipc_request(req, table, "kestrune://localhost", [&](SchemeResponse r) { out = std::move(r); });
    return out;
}

// The marker keeps a missing header distinguishable from an empty one in a failed comparison.
std::string header(const SchemeResponse& r, const std::string& name) {
    return header_value(r.headers, name).value_or("<absent>");
}

TEST(IpcScheme, AnswersPageOfTheAppOriginOnly) {
    const CommandTable t = sample_table();
    const Headers json = {{"Content-Type", "application/json"}};
    const std::string page = "kestrune://localhost/index.html";

    // The query "?t=1" is not part of the command name, and the page's path is dropped before its
    // origin is compared.
    const auto ok = call_scheme(t, {"POST", "ipc://localhost/echo_path?t=1", page, json, R"({"path":"x"})"});
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(ok.body, R"("x")");
    EXPECT_EQ(header(ok, "Access-Control-Allow-Origin"), "kestrune://localhost");

    const auto failed = call_scheme(t, {"POST", "ipc://localhost/echo_path", page, json, "{}"});
    EXPECT_EQ(failed.status, 400);
    EXPECT_EQ(failed.body, "Неверные аргументы команды echo_path: нет обязательного ключа «path»");

    const auto unknown = call_scheme(t, {"POST", "ipc://localhost/no_such", page, json, "{}"});
    EXPECT_EQ(unknown.status, 404);
    EXPECT_EQ(unknown.body, "Команда не найдена: no_such");

    // "%5F" is an underscore, so the name must be percent-decoded before the lookup.
    const auto encoded = call_scheme(t, {"POST", "ipc://localhost/echo%5Fpath", page, json, R"({"path":"y"})"});
    EXPECT_EQ(encoded.body, R"("y")");

    const auto get = call_scheme(t, {"GET", "ipc://localhost/echo_path", page, json, ""});
    EXPECT_EQ(get.status, 405);

    const Headers foreign_origin = {{"Content-Type", "application/json"}, {"Origin", "https://evil.example"}};
    // Three separate grounds for refusal: a page of another origin, an empty page address, and an
    // app page whose Origin header names another origin. The first two carry no Origin header, so
    // the page address is checked on its own.
    for (const auto& req : {SchemeRequest{"POST", "ipc://localhost/echo_path", "https://evil.example/", json, R"({"path":"x"})"},
                            SchemeRequest{"POST", "ipc://localhost/echo_path", "", json, R"({"path":"x"})"},
                            SchemeRequest{"POST", "ipc://localhost/echo_path", page, foreign_origin, R"({"path":"x"})"}}) {
        const auto refused = call_scheme(t, req);
        EXPECT_EQ(refused.status, 403) << req.page_uri;
        EXPECT_EQ(refused.body, kForeignOriginText);
    }
}

TEST(IpcScheme, PreflightAllowsTheAskedHeaders) {
    const CommandTable t = sample_table();
    // The asked header list must come back unchanged in the reply.
    const Headers asked = {{"Origin", "kestrune://localhost"},
                           {"Access-Control-Request-Headers", "content-type,x-file-path"}};
    const auto r = call_scheme(t, {"OPTIONS", "ipc://localhost/take_bytes", "kestrune://localhost/", asked, ""});
    EXPECT_EQ(r.status, 204);
    EXPECT_EQ(header(r, "Access-Control-Allow-Headers"), "content-type,x-file-path");
    EXPECT_EQ(header(r, "Access-Control-Allow-Methods"), "POST, OPTIONS");
}

TEST(IpcScheme, OriginOfUri) {
    // The host is put in lower case, and path, query and fragment are dropped.
    EXPECT_EQ(uri_origin("kestrune://LocalHost/index.html?x#y"), "kestrune://localhost");
    EXPECT_EQ(uri_origin("kestrune://localhost"), "kestrune://localhost");
    // There is no "//host" part here, so the origin is empty and cannot equal the app's.
    EXPECT_EQ(uri_origin("about:blank"), "");
    EXPECT_EQ(uri_origin(""), "");
}

}  // namespace
}  // namespace kestrune
