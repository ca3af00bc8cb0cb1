// Page side of the command channel, injected by the host into its own page before any page
// script runs. `lumicrate.invoke(name, args)` resolves with the command's JSON result or rejects
// with the command's error message as a plain string. The host answers with the result as JSON
// text, which keeps the order of object members.
(function installCommandBridge(global) {
  'use strict';
  const handler = global.webkit && global.webkit.messageHandlers && global.webkit.messageHandlers.lumicrate;
  if (!handler || global.lumicrate) return;

  const messageOf = (error) =>
    error !== null && typeof error === 'object' && typeof error.message === 'string'
      ? error.message
      : String(error);

  function invoke(name, args) {
    let argsText;
    try {
      argsText = JSON.stringify(args === undefined ? {} : args);
    } catch (error) {
      return Promise.reject(messageOf(error));
    }
    return Promise.resolve()
      .then(() => handler.postMessage({ name: String(name), args: argsText === undefined ? '{}' : argsText }))
      .then(
        (resultText) => JSON.parse(resultText),
        (error) => {
          throw messageOf(error);
        },
      );
  }

  Object.defineProperty(global, 'lumicrate', {
    value: Object.freeze({ invoke }),
    writable: false,
    enumerable: false,
    configurable: false,
  });
})(window);
