/*
 * Turns a request of the ipc scheme into a command call and the outcome into a response. The
 * origin check comes first, so a foreign page gets 403 before its method or command name is
 * considered. OPTIONS is then answered as a preflight, and methods other than POST are refused.
 * What remains is dispatched through the command table, whose reply is mapped to status 200, 400
 * or 404.
 */
#include "ipc_scheme.hpp"

#include "text.hpp"

namespace kestrune {

const char* const kForeignOriginText = "Запрос отклонён: он не от страницы приложения";

namespace {

SchemeResponse text_response(int status, const std::string& app_origin, std::string text) {
    SchemeResponse r;
    // Error responses carry the allow-origin header too; without it a cross-origin page script
    // could not read the text.
    r.status = status;
    r.headers = {{"Access-Control-Allow-Origin", app_origin},
                 {"Content-Type", "text/plain; charset=utf-8"}};
    r.body = std::move(text);
    return r;
}

}  // namespace

void handle_ipc_request(const SchemeRequest& request, const CommandTable& table,
                        const std::string& app_origin, const SchemeResponder& respond) {
    // Only the application's own page may call commands: the page that made the request
    // and, when the engine sends one, the Origin header must both be the app origin.
    const auto origin_header = header_value(request.headers, "origin");
    const bool page_ok = uri_origin(request.page_uri) == app_origin;
    // The header is lowercased before the comparison, so app_origin must itself be lowercase to
    // match. When no header value is available, the page check alone decides.
    const bool header_ok = !origin_header || ascii_lower(*origin_header) == app_origin;
    if (!page_ok || !header_ok) {
        respond(text_response(403, app_origin, kForeignOriginText));
        return;
    }

    if (request.method == "OPTIONS") {
        SchemeResponse r;
        r.status = 204;
        // The header names the browser asks for are echoed back, with content-type as the
        // fallback. The browser may keep this answer for 600 seconds.
        const auto asked = header_value(request.headers, "access-control-request-headers");
        r.headers = {{"Access-Control-Allow-Origin", app_origin},
                     {"Access-Control-Allow-Methods", "POST, OPTIONS"},
                     {"Access-Control-Allow-Headers", asked ? *asked : "content-type"},
                     {"Access-Control-Max-Age", "600"}};
        respond(std::move(r));
        return;
    }
    if (request.method != "POST") {
        respond(text_response(405, app_origin, "Команды принимаются только методом POST"));
        return;
    }

    CommandCall call;
    call.name = uri_relative_path(request.uri);
    call.content_type = header_value(request.headers, "content-type").value_or("");
    call.headers = request.headers;
    call.body = request.body;
    // An outcome carries only a flag and a text, so whether the name exists is recorded here to
    // tell 404 from 400.
    const bool known = table.contains(call.name);
    // An asynchronous command may reply after this function has returned, so the callback holds
    // copies of the responder and origin rather than references.
    table.dispatch(call, [respond, app_origin, known](CommandOutcome outcome) {
        if (!outcome.ok) {
            respond(text_response(known ? 400 : 404, app_origin, std::move(outcome.text)));
            return;
        }
        SchemeResponse r;
        r.status = 200;
        r.headers = {{"Access-Control-Allow-Origin", app_origin},
                     {"Content-Type", "application/json"}};
        r.body = std::move(outcome.text);
        respond(std::move(r));
    });
}

}  // namespace kestrune
