/*
 * Produces the JavaScript that connects a page with the host. The injected script installs a
 * frozen object whose invoke posts commands to the IPC origin with fetch and whose listen collects
 * event handlers. Events travel the other way: the text from host_event_script calls the hidden
 * __emit, which runs those handlers. Both scripts must therefore agree on the names of the window
 * object and of __emit.
 */
#include "bridge_script.hpp"

#include <nlohmann/json.hpp>

namespace kestrune {
namespace {

// The early return keeps the first object and its listeners when the script runs twice in a page;
// the property is not writable, so defining it again would throw. emit walks a copy of the set, so
// handlers may add or remove listeners during delivery, and one that throws is logged without
// stopping the rest. listen wraps each handler in a new function, so registering the same one
// twice makes two entries, each removed by its own returned function.
constexpr const char* kBridgeSource = R"JS((() => {
  if (window.__KESTRUNE_INTERNALS__) return;
  const config = __CONFIG__;
  const listeners = new Map();
  const isBytes = (v) => v instanceof ArrayBuffer || ArrayBuffer.isView(v);

  // Resolves with the command's JSON value; rejects with the bare error text.
  async function invoke(command, args, options) {
    const headers = new Headers((options && options.headers) || {});
    let body;
    if (isBytes(args)) {
      headers.set('Content-Type', 'application/octet-stream');
      body = args;
    } else {
      headers.set('Content-Type', 'application/json');
      body = JSON.stringify(args === undefined ? {} : args);
    }
    let response;
    try {
      response = await fetch(config.ipcOrigin + '/' + encodeURIComponent(command),
                             { method: 'POST', headers, body });
    } catch (e) {
      throw 'Нет связи с приложением: ' + String((e && e.message) || e);
    }
    const text = await response.text();
    if (!response.ok) throw text;
    return text === '' ? null : JSON.parse(text);
  }

  function listen(event, handler) {
    if (!listeners.has(event)) listeners.set(event, new Set());
    const set = listeners.get(event);
    const entry = (e) => handler(e);
    set.add(entry);
    return () => set.delete(entry);
  }

  function emit(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const handler of [...set]) {
      try { handler({ event, payload }); } catch (e) { console.error(e); }
    }
  }

  const internals = {
    invoke, listen, platform: config.platform, fileUrlPrefix: config.fileUrlPrefix,
    softwareRendering: config.softwareRendering,
  };
  Object.defineProperty(internals, '__emit', { value: emit });
  Object.defineProperty(window, '__KESTRUNE_INTERNALS__', { value: Object.freeze(internals) });
})();)JS";

}  // namespace

std::string host_bridge_script(const std::string& platform, const std::string& ipc_origin,
                               const std::string& file_url_prefix, bool software_rendering) {
    const nlohmann::json config = {{"platform", platform},
                                   {"ipcOrigin", ipc_origin},
                                   {"fileUrlPrefix", file_url_prefix},
                                   {"softwareRendering", software_rendering}};
    std::string script = kBridgeSource;
    const std::string marker = "__CONFIG__";
    // The dumped JSON is also a valid JavaScript expression with its quotes and backslashes
    // escaped. The template holds the marker once, so one replacement is enough. dump() throws
    // when a string is not valid UTF-8.
    script.replace(script.find(marker), marker.size(), config.dump());
    return script;
}

std::string host_event_script(const std::string& event, const std::string& payload_json) {
    // The && test makes this a no-op in a page without the bridge object. The event name is quoted
    // here, but payload_json goes in unchanged and must already be one complete JSON value.
    return "window.__KESTRUNE_INTERNALS__ && window.__KESTRUNE_INTERNALS__.__emit(" +
           nlohmann::json(event).dump() + ", " + payload_json + ");";
}

}  // namespace kestrune
