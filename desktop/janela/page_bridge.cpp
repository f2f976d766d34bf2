/*
 * Holds the JavaScript bridge as one string constant.
 */
#include "desktop/janela/page_bridge.hpp"

namespace morvik::janela {

std::string_view page_bridge_script() {
  // The early return keeps a second run in the same page from replacing the frozen object. Errors
  // are reduced to text: a string as it is, else its message, else String(error).
  return R"JS((() => {
  if (window.__MORVIK__) return;
  const textOf = (error) => (typeof error === 'string' ? error : error && error.message !== undefined ? error.message : String(error));
  async function invoke(cmd, args = {}) {
    try {
      return await window.webkit.messageHandlers.morvik.postMessage({ cmd, args });
    } catch (error) {
      throw textOf(error);
    }
  }
  window.addEventListener('dragover', (event) => event.preventDefault());
  window.addEventListener('drop', (event) => event.preventDefault());
  window.__MORVIK__ = Object.freeze({
    invoke,
    convertFileSrc: (path) => 'morvik-asset://localhost/' + encodeURIComponent(path),
  });
})();
)JS";
}

}  // namespace morvik::janela
