// First script of the engine page: prepares the page before the engine loads.
(() => {
  'use strict';

  const SCHEME = 'velorix-flash:';
  const CALL_MARKER = 'velorix-flash-call:';

  // Movies the host hands over with a load, by URL without query: the first
  // fetch of each takes it from here instead of asking the host, whose thread
  // may be busy drawing the window just then.
  const handed = new Map();
  const withoutQuery = (href) => href.split(/[?#]/, 1)[0];

  function decodeBase64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  window.velorixHandedFiles = {
    // files: { url: base64 }; replaces those handed before.
    replace(files) {
      handed.clear();
      for (const [href, base64] of Object.entries(files || {})) {
        handed.set(withoutQuery(new URL(href, document.baseURI).href), decodeBase64(base64));
      }
    },
  };

  function handedResponse(url, bytes) {
    const response = new Response(bytes, {
      status: 200,
      statusText: 'OK',
      headers: { 'Content-Type': 'application/x-shockwave-flash' },
    });
    // See below: the engine takes a movie's URL from its response.
    Object.defineProperty(response, 'url', { value: url.href });
    return response;
  }

  // A movie asks to be printed with a get-URL to a "print:" or
  // "printasbitmap:" address (AVM1 print()/printAsBitmap()). The engine
  // (0.6.0) prints nothing. With a level target ("_level0", or a clip with
  // GetURL2's load-target flag) it empties that level or clip and then
  // fetches the address to load it there: the host hears of it here, and the
  // fetch never settles, so no failure follows; what was in the level is gone
  // all the same, which is why the host rewrites constant level targets
  // before the engine sees the movie (PrintRequests). Other targets ("_root",
  // "_blank", AVM2's navigateToURL, which adds "?" to the address) make it
  // open a window, which the host's page catches and refuses; the movie runs
  // on untouched. A constant target naming a clip below a level
  // ("_level0.clip") is dropped by the engine before it reaches the page.
  const printRequest = (href) => {
    const match = /^\s*(print|printasbitmap):/i.exec(href);
    return match ? { asBitmap: match[1].toLowerCase() === 'printasbitmap' } : null;
  };
  window.velorixPrintRequests = {
    match: printRequest,
    // Set by the host's script once the host listens: (asBitmap) => void.
    report: null,
  };

  // Qt 6.4 pages cannot fetch() a custom scheme, but XMLHttpRequest can read
  // it: the engine fetches its WASM and the movie through this.
  const nativeFetch = window.fetch.bind(window);
  window.fetch = function (input, init) {
    const href = (input instanceof Request) ? input.url : String(input);
    const print = printRequest(href);
    if (print) {
      const report = window.velorixPrintRequests.report;
      if (report) report(print.asBitmap);
      return new Promise(() => {});
    }
    const url = new URL(href, document.baseURI);
    if (url.protocol !== SCHEME) {
      return nativeFetch(input, init);
    }
    const method = ((init && init.method) || (input instanceof Request ? input.method : 'GET')).toUpperCase();
    const key = withoutQuery(url.href);
    if (method === 'GET' && handed.has(key)) {
      const bytes = handed.get(key);
      handed.delete(key);
      return Promise.resolve(handedResponse(url, bytes));
    }
    return new Promise((resolve, reject) => {
      const xhr = new XMLHttpRequest();
      xhr.open('GET', url.href, true);
      xhr.responseType = 'arraybuffer';
      xhr.onload = () => {
        const status = (xhr.status >= 200 && xhr.status <= 599) ? xhr.status : 200;
        const response = new Response(xhr.response, {
          status,
          statusText: xhr.statusText || 'OK',
          headers: { 'Content-Type': xhr.getResponseHeader('Content-Type') || 'application/octet-stream' },
        });
        // A made-up response has no URL; the engine takes a movie's URL (and
        // the parameters in its query) from it.
        Object.defineProperty(response, 'url', { value: url.href });
        resolve(response);
      };
      xhr.onerror = () => reject(new TypeError('Failed to fetch ' + url.href));
      xhr.onabort = xhr.onerror;
      xhr.send();
    });
  };

  // External calls, in the form the host expects them.
  const escapeXml = (text) => String(text).replace(/[&<>"']/g, (c) => ({
    '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&apos;',
  })[c]);

  function toXml(value, depth = 0) {
    if (value === undefined) return '<undefined/>';
    if (value === null || depth > 32) return '<null/>';
    switch (typeof value) {
      case 'string': return '<string>' + escapeXml(value) + '</string>';
      case 'number': return '<number>' + String(value) + '</number>';
      case 'boolean': return value ? '<true/>' : '<false/>';
      case 'function': return '<null/>';
      default: break;
    }
    if (value instanceof Date) return '<date>' + value.getTime() + '</date>';
    if (Array.isArray(value)) {
      return '<array>' + value.map((item, i) =>
        '<property id="' + i + '">' + toXml(item, depth + 1) + '</property>').join('') + '</array>';
    }
    return '<object>' + Object.keys(value).map((key) =>
      '<property id="' + escapeXml(key) + '">' + toXml(value[key], depth + 1) + '</property>').join('') + '</object>';
  }

  function fromElement(element) {
    const children = Array.from(element.children);
    switch (element.tagName) {
      case 'string': return element.textContent;
      case 'number': return Number(element.textContent);
      case 'true': return true;
      case 'false': return false;
      case 'null': return null;
      case 'undefined': return undefined;
      case 'date': return new Date(Number(element.textContent));
      case 'array': {
        const list = [];
        for (const property of children) {
          const value = property.firstElementChild ? fromElement(property.firstElementChild) : undefined;
          list[Number(property.getAttribute('id'))] = value;
        }
        return list;
      }
      case 'object': {
        const object = {};
        for (const property of children) {
          object[property.getAttribute('id')] = property.firstElementChild
            ? fromElement(property.firstElementChild) : undefined;
        }
        return object;
      }
      default: return undefined;
    }
  }

  function fromXml(text) {
    const doc = new DOMParser().parseFromString(text, 'text/xml');
    const root = doc.documentElement;
    if (!root || doc.getElementsByTagName('parsererror').length > 0) return undefined;
    return fromElement(root);
  }

  // A prompt is answered by the host synchronously while the movie waits.
  // Its message is cut at 10240 characters, so texts travel in pieces:
  // "part:" pieces and one "end:" piece out; the answer comes back as
  // "+piece" (more follows, fetched with "more:") or "=piece" (the last).
  const PIECE = 8000;

  function pieces(text) {
    const list = [];
    let start = 0;
    while (text.length - start > PIECE) {
      let end = start + PIECE;
      const code = text.charCodeAt(end - 1);
      if (code >= 0xD800 && code <= 0xDBFF) --end;   // keep surrogate pairs whole
      list.push(text.slice(start, end));
      start = end;
    }
    list.push(text.slice(start));
    return list;
  }

  function askHost(request) {
    const out = pieces(request);
    for (let i = 0; i < out.length - 1; ++i) window.prompt(CALL_MARKER + 'part:' + out[i], '');
    let reply = window.prompt(CALL_MARKER + 'end:' + out[out.length - 1], '');
    let answer = '';
    while (reply !== null && reply.startsWith('+')) {
      answer += reply.slice(1);
      reply = window.prompt(CALL_MARKER + 'more:', '');
    }
    if (reply === null || !reply.startsWith('=')) return null;
    return answer + reply.slice(1);
  }

  // The movie's call never evaluates JavaScript: it goes to the host as XML.
  function externalCall(name, args) {
    const request = '<invoke name="' + escapeXml(name) + '" returntype="xml"><arguments>'
      + args.map((arg) => toXml(arg)).join('') + '</arguments></invoke>';
    const answer = askHost(request);
    return (answer === null || answer === '') ? null : fromXml(answer);
  }

  // The engine (0.6.0) turns ExternalInterface.call(NAME, ...) into
  // new Function("return (NAME)(...arguments);"). Recognising that template
  // catches every call whatever its name; anything else is the real Function.
  const NativeFunction = window.Function;
  const callTemplate = /^return \(([\s\S]*)\)\(\.\.\.arguments\);$/;
  function HostFunction(...args) {
    if (args.length === 1 && typeof args[0] === 'string') {
      const match = callTemplate.exec(args[0]);
      if (match) {
        const name = match[1];
        return function (...callArgs) { return externalCall(name, callArgs); };
      }
    }
    return NativeFunction.apply(null, args);
  }
  HostFunction.prototype = NativeFunction.prototype;
  window.Function = HostFunction;

  window.velorixExternal = { toXml, fromXml, callTemplate };

  window.RufflePlayer = window.RufflePlayer || {};
  window.RufflePlayer.config = {
    publicPath: SCHEME + '//engine/ruffle/',
    polyfills: false,
    autoplay: 'on',
    unmuteOverlay: 'hidden',
    splashScreen: false,
    warnOnUnsupportedContent: false,
    showSwfDownload: false,
    letterbox: 'off',
    logLevel: 'error',
    allowScriptAccess: true,
    openUrlMode: 'allow',
    allowFullscreen: false,
  };
})();
