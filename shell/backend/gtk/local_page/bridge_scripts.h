// The page-side half of the IPC bridge, injected only into top-level pages of
// the local origin. A relay in an isolated script world owns the message
// channel to native code; the page's world gets `window.__SHELL__` and talks
// to the relay through DOM events whose payloads are JSON strings (strings
// cross script worlds intact). Remote pages get neither script, so they have
// no channel at all.
#pragma once

namespace shell::backend::gtk {

inline constexpr const char* kBridgeWorld = "shell-bridge";
inline constexpr const char* kMessageHandler = "shell";

inline constexpr const char* kRelayScript = R"JS((() => {
  'use strict';
  const channel = window.webkit.messageHandlers.shell;
  const reply = (id, ok, value) => document.dispatchEvent(
      new CustomEvent('__shell_reply', { detail: JSON.stringify({ id, ok, value }) }));
  document.addEventListener('__shell_invoke', (event) => {
    let request;
    try { request = JSON.parse(event.detail); } catch (_) { return; }
    channel.postMessage({ command: String(request.command), args: JSON.stringify(request.args ?? {}) })
      .then((json) => reply(request.id, true, json),
            (error) => reply(request.id, false, String((error && error.message) || error)));
  });
})();)JS";

inline constexpr const char* kPageBridgeScript = R"JS((() => {
  'use strict';
  if (window.__SHELL__) return;
  const pending = new Map();
  let nextId = 0;
  document.addEventListener('__shell_reply', (event) => {
    let answer;
    try { answer = JSON.parse(event.detail); } catch (_) { return; }
    const call = pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (!answer.ok) { call.reject(new Error(answer.value)); return; }
    try { call.resolve(JSON.parse(answer.value)); } catch (error) { call.reject(error); }
  });
  const invoke = (command, args = {}) => new Promise((resolve, reject) => {
    const id = ++nextId;
    pending.set(id, { resolve, reject });
    document.dispatchEvent(new CustomEvent('__shell_invoke',
        { detail: JSON.stringify({ id, command: String(command), args }) }));
  });
  Object.defineProperty(window, '__SHELL__', {
    value: Object.freeze({ core: Object.freeze({ invoke }) }),
    enumerable: false, configurable: false, writable: false,
  });
})();)JS";

}  // namespace shell::backend::gtk
