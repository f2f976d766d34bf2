#include "desktop/janela/page_bridge.hpp"

namespace morvik::janela {

std::string_view page_bridge_script() {
  return R"JS((() => {
  if (window.__MORVIK__) return;
  const post = (message) => window.webkit.messageHandlers.morvik.postMessage(message);
  const listeners = new Map();

  // Every answer is an envelope, {"ok": result} or {"err": text}, so a
  // rejection carries the back end's text unchanged.
  async function invoke(cmd, args = {}) {
    const envelope = JSON.parse(await post(JSON.stringify({ cmd, args })));
    if ('err' in envelope) throw envelope.err;
    return envelope.ok;
  }
  const service = (name, op, args) => invoke(`plugin:${name}|${op}`, args);

  async function listen(event, handler) {
    await service('event', 'listen', { event });
    let set = listeners.get(event);
    if (!set) listeners.set(event, (set = new Set()));
    const entry = { handler };
    set.add(entry);
    return async () => {
      set.delete(entry);
      await service('event', 'unlisten', { event });
    };
  }

  function deliver(event, payload) {
    const set = listeners.get(event);
    if (!set) return;
    for (const entry of [...set]) {
      try {
        entry.handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }

  const currentWindow = {
    minimize: () => service('window', 'minimize'),
    toggleMaximize: () => service('window', 'toggle_maximize'),
    close: () => service('window', 'close'),
    startDragging: () => service('window', 'start_dragging'),
    isMaximized: () => service('window', 'is_maximized'),
    isMinimized: () => service('window', 'is_minimized'),
    isFullscreen: () => service('window', 'is_fullscreen'),
    isFocused: () => service('window', 'is_focused'),
    isVisible: () => service('window', 'is_visible'),
    innerSize: () => service('window', 'inner_size'),
    scaleFactor: () => service('window', 'scale_factor'),
    title: () => service('window', 'title'),
    onResized: (handler) => listen('morvik://resized', ({ payload }) => handler(payload)),
  };

  // Elements marked data-morvik-drag-region move the window when pressed and
  // toggle its maximised state on a double click.
  document.addEventListener('mousedown', (event) => {
    if (event.button !== 0) return;
    const region = event.target instanceof Element && event.target.closest('[data-morvik-drag-region]');
    if (!region || region !== event.target.closest('[data-morvik-drag-region], button, a, input, select, textarea')) return;
    event.preventDefault();
    const call = event.detail === 2 ? 'internal_toggle_maximize' : 'start_dragging';
    service('window', call).catch(() => {});
  });

  // Files dropped on the window reach the page as drop events with their
  // paths; without this the web view would navigate to the dropped file.
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());

  window.__MORVIK__ = Object.freeze({
    invoke,
    listen,
    emit: (event, payload) => service('event', 'emit', { event, payload }),
    emitTo: (target, event, payload) => service('event', 'emit_to', { target, event, payload }),
    window: Object.freeze(currentWindow),
    webview: Object.freeze({
      onDragDropEvent: (handler) => listen('morvik://drag-drop', ({ payload }) => handler(payload)),
    }),
    dialog: Object.freeze({
      open: (options = {}) => service('dialog', 'open', options),
      save: (options = {}) => service('dialog', 'save', options),
      message: (message, options = {}) => service('dialog', 'message', { message, ...options }),
    }),
    opener: Object.freeze({ openUrl: (url) => service('opener', 'open_url', { url }) }),
    notification: Object.freeze({
      isPermissionGranted: () => service('notification', 'is_permission_granted'),
      requestPermission: () => service('notification', 'request_permission'),
      sendNotification: (options) =>
        service('notification', 'notify', typeof options === 'string' ? { title: options } : options),
    }),
    app: Object.freeze({
      getName: () => service('app', 'name'),
      getVersion: () => service('app', 'version'),
      getIdentifier: () => service('app', 'identifier'),
    }),
    convertFileSrc: (path) => 'morvik-asset://localhost/' + encodeURIComponent(path),
    _deliver: deliver,
  });
})();
)JS";
}

}  // namespace morvik::janela
