// The page side of the app bridge, in two halves. The engine puts the first
// half into the top frame's page world at document start, the second half
// (after the transport marker) into a private script world of the top frame,
// the one world that can reach the app's message handler.
//
// Pages use window.KvnBridge:
//   KvnBridge.callHandler(name, data, function (answer) { ... })  calls the app
//   KvnBridge.registerHandler(name, function (data, respond) { ... })  for the app's calls
// A "kvnbridgeready" event is sent on the document once KvnBridge exists.
(function () {
  'use strict';
  if (window.KvnBridge) return;
  var handlers = {};
  var callbacks = {};
  var nextId = 0;
  var channel = '__kvnBridgeToApp';

  function post(message) {
    var envelope = {};
    envelope[channel] = JSON.stringify(message);
    window.postMessage(envelope, '*');
  }

  function callHandler(name, data, callback) {
    if (typeof data === 'function' && callback === undefined) { callback = data; data = undefined; }
    var message = { handlerName: String(name) };
    if (data !== undefined) message.data = data;
    if (typeof callback === 'function') {
      var id = 'cb_' + (++nextId) + '_' + Date.now();
      callbacks[id] = callback;
      message.callbackId = id;
    }
    post(message);
  }

  function registerHandler(name, handler) { handlers[String(name)] = handler; }

  // Messages of the app: answers to the page's calls and calls of page handlers.
  function receive(text) {
    var message;
    try { message = JSON.parse(text); } catch (e) { return; }
    if (!message || typeof message !== 'object') return;
    if (message.responseId !== undefined) {
      var callback = callbacks[message.responseId];
      delete callbacks[message.responseId];
      if (callback) callback(message.responseData);
      return;
    }
    var handler = handlers[message.handlerName];
    var callbackId = message.callbackId;
    var answered = false;
    function respond(answer) {
      if (answered || callbackId === undefined) return;
      answered = true;
      var reply = { responseId: callbackId };
      if (arguments.length > 0 && answer !== undefined) reply.responseData = answer;
      post(reply);
    }
    if (handler) {
      try { handler(message.data, respond); } catch (e) { setTimeout(function () { throw e; }); }
    }
  }

  window.KvnBridge = Object.freeze({ callHandler: callHandler, registerHandler: registerHandler, _receive: receive });
  var ready = function () {
    try { document.dispatchEvent(new Event('kvnbridgeready')); } catch (e) {}
  };
  if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', ready);
  else ready();
})();
// ---- transport ----
(function () {
  'use strict';
  var channel = '__kvnBridgeToApp';
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kvnBridge;
  if (!handler) return;
  window.addEventListener('message', function (event) {
    // Only this window's own page may speak for it: not frames, not other windows.
    if (event.source !== window) return;
    var data = event.data;
    if (!data || typeof data !== 'object' || typeof data[channel] !== 'string') return;
    handler.postMessage(JSON.stringify({ message: data[channel], origin: window.location.origin }));
  });
})();
