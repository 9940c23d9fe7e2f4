// The engine page's side of the Flash player control: one player, driven by
// the host through window.velorixHost, reporting through the web channel.
(() => {
  'use strict';

  // The smallest movie there is (SWF 10, empty stage, one empty frame):
  // loading it compiles and starts the engine before the real movie is known.
  const BLANK_MOVIE = new Uint8Array([
    0x46, 0x57, 0x53, 10, 17, 0, 0, 0, 0x00, 0x00, 0x18, 1, 0, 0x40, 0x00, 0x00, 0x00]);
  const READY_NOTHING = 0;
  const READY_LOADED = 2;
  // A movie that registers no callback in this time after it loaded has none.
  // Generous: a page started hidden, or on a busy machine, may take well over
  // a second to run the movie's first frame, and a movie asked too early
  // would be taken for one without callbacks.
  const CALLBACK_GRACE_MS = 2000;

  let host = null;
  let player = null;
  // The engine's own player object behind the element, when it could be
  // caught (see createPlayer); without it every load starts a new instance.
  let engine = null;
  // The engine settings the warm instance was started with while it has
  // played nothing but the blank movie; null once a movie was loaded.
  let idleSettings = null;
  let current = null;     // the movie last loaded: { serial, urlParameter, loadedAt }
  let queue = Promise.resolve();
  let queued = 0;         // host commands not finished yet

  function report(text) {
    if (host) host.report(String(text));
  }

  // Every command of the host runs in its own task, after the event that
  // queued it: calling into the movie from inside one of its own events
  // fails ("Unable to lock Ruffle core").
  function enqueue(task) {
    ++queued;
    queue = queue
      .then(() => new Promise((resolve) => setTimeout(resolve, 0)))
      .then(task)
      .catch((error) => report(error && error.stack ? error.stack : error))
      .finally(() => { --queued; });
  }

  function sleep(ms) {
    return new Promise((resolve) => setTimeout(resolve, ms));
  }

  function hasCallback(name) {
    return Object.prototype.hasOwnProperty.call(player, name) && typeof player[name] === 'function';
  }

  // 'ready', 'wait' or 'none' (the movie will not take calls through `name`).
  function movieState(serial, name) {
    if (!player || !current || current.serial !== serial) return 'none';
    if (player.readyState !== READY_LOADED) return 'wait';
    if (current.loadedAt === 0) current.loadedAt = performance.now();
    if (!hasCallback(name)) {
      return (performance.now() - current.loadedAt > CALLBACK_GRACE_MS) ? 'none' : 'wait';
    }
    if (current.urlParameter) {
      // The wrapper holds the real movie's URL as a load parameter; once the
      // real movie has replaced it at level 0 that variable is gone.
      const url = player.GetVariable(current.urlParameter);
      if (url !== undefined && url !== null) return 'wait';
    }
    return 'ready';
  }

  async function waitForMovie(serial, name, timeoutMs) {
    const start = performance.now();
    for (;;) {
      const state = movieState(serial, name);
      if (state !== 'wait') return state === 'ready';
      if (performance.now() - start > timeoutMs) return false;
      await sleep(10);
    }
  }

  // A page that has never been shown runs no animation frames, so the movie
  // would not start. The engine ticks hidden pages from a timer once it
  // hears that the page went hidden; tell it so when it has always been.
  function kickHiddenPage() {
    if (document.hidden) document.dispatchEvent(new Event('visibilitychange'));
  }

  function forgetCallbacks() {
    // Callbacks stay on the element across loads; a new movie registers its own.
    for (const name of ['SetVariable', 'GetVariable']) {
      if (Object.prototype.hasOwnProperty.call(player, name)) delete player[name];
    }
  }

  // Ruffle (0.6.0) keeps its player object in a private field of the
  // element, set while the element is constructed; catch it in that moment.
  // Returns [element, engine], engine null when it was not seen.
  function createPlayer(ruffle) {
    const nativeSet = WeakMap.prototype.set;
    let found = null;
    WeakMap.prototype.set = function (key, value) {
      if (found === null && key instanceof HTMLElement && value !== null && typeof value === 'object'
          && typeof value.ensureFreshInstance === 'function' && typeof value.load === 'function') {
        found = value;
      }
      return nativeSet.call(this, key, value);
    };
    let element;
    try {
      element = ruffle.createPlayer();
    } finally {
      WeakMap.prototype.set = nativeSet;
    }
    return [element, found];
  }

  // The engine applies its settings when it starts an instance. An idle one
  // can take a movie that asks for the same settings; one started with its
  // menu on can also take a movie whose menu is off: the page then withholds
  // the movie's own menu entries, which is what the engine does for it.
  function idleInstanceFits(started, wanted) {
    const keys = new Set([...Object.keys(started), ...Object.keys(wanted)]);
    for (const key of keys) {
      if (key === 'menu' && wanted.menu === false) continue;
      if (JSON.stringify(started[key]) !== JSON.stringify(wanted[key])) return false;
    }
    return true;
  }

  // The engine's load() starts a new instance for every movie (0.2 s and
  // more); the warm one, which has played nothing but the blank movie, is as
  // good as new. For the next load only, the engine keeps it and resets what
  // a new instance would have reset.
  function keepInstanceForNextLoad(menuOff) {
    engine.ensureFreshInstance = async function () {
      this._readyState = READY_NOTHING;
      this.metadata = null;
      if (menuOff && this.instance) this.instance.prepare_context_menu = () => [];
      this.play();
    };
  }

  window.velorixHost = {
    // task: { serial, url, parameters, config, urlParameter, files }
    load(task) {
      enqueue(async () => {
        forgetCallbacks();
        current = { serial: task.serial, urlParameter: task.urlParameter || '', loadedAt: 0 };
        const options = Object.assign({}, task.config, {
          url: task.url,
          parameters: task.parameters,
          allowScriptAccess: true,
        });
        window.velorixHandedFiles.replace(task.files);
        const wanted = task.config || {};
        const reuse = idleSettings !== null && idleInstanceFits(idleSettings, wanted);
        if (reuse) keepInstanceForNextLoad(wanted.menu === false && idleSettings.menu !== false);
        idleSettings = null;
        try {
          await player.ruffle().load(options);
        } finally {
          if (reuse) delete engine.ensureFreshInstance;
        }
        window.velorixStill.wake();
        kickHiddenPage();
      });
    },

    unload() {
      enqueue(async () => {
        forgetCallbacks();
        current = null;
        idleSettings = null;
        await player.ruffle().load({ data: BLANK_MOVIE });
      });
    },

    // pairs: [[name, value], ...], set on the movie in this order.
    setVariables(serial, pairs) {
      enqueue(async () => {
        if (!await waitForMovie(serial, 'SetVariable', 10000)) {
          report('The movie takes no variables; dropped: ' + pairs.map((p) => p[0]).join(', '));
          return;
        }
        // The engine hands an empty text to an AVM1 movie as the text "null".
        // Our wrapper's setter (AVM1 movies only) stores the empty text for a
        // value left out; AVM2 movies register setters of their own and get
        // every value as it is.
        const wrapped = current !== null && current.urlParameter !== '';
        for (const [name, value] of pairs) {
          if (value === '' && wrapped) player.SetVariable(name);
          else player.SetVariable(name, value);
        }
      });
    },

    // Answers at once: { state: 'ok' | 'wait' | 'none' | 'undefined', value }.
    getVariable(serial, name) {
      // A read comes after every command the host gave before it.
      if (queued > 0) return { state: 'wait' };
      const state = movieState(serial, 'GetVariable');
      if (state !== 'ready') return { state: state === 'wait' ? 'wait' : 'none' };
      const value = player.GetVariable(name);
      if (value === undefined || value === null) return { state: 'undefined' };
      return { state: 'ok', value: String(value) };
    },

    setPlaying(playing) {
      enqueue(() => {
        if (playing) {
          window.velorixStill.wake();
          player.ruffle().resume();
        } else {
          player.ruffle().suspend();
        }
      });
    },

    version() {
      return window.RufflePlayer.newest().version;
    },
  };

  function start() {
    new QWebChannel(qt.webChannelTransport, async (channel) => {
      host = channel.objects.host;
      try {
        const ruffle = window.RufflePlayer.newest();
        [player, engine] = createPlayer(ruffle);
        document.body.appendChild(player);
        window.velorixPrintRequests.report = (asBitmap) => host.printRequest(Boolean(asBitmap));
        player.ruffle().addFSCommandHandler((command, args) => {
          host.fsCommand(String(command), args === undefined || args === null ? '' : String(args));
        });
        // Started with the settings the host expects its first movie to take,
        // so that the first load can keep this instance.
        const settings = Object.assign({}, host.startSettings);
        await player.ruffle().load(Object.assign({}, settings, { data: BLANK_MOVIE }));
        if (engine) idleSettings = settings;
        // The version without its build metadata ("0.6.0+2025-...").
        host.pageReady(String(ruffle.version).split('+')[0]);
      } catch (error) {
        report(error && error.stack ? error.stack : error);
        host.pageFailed(String(error));
      }
    });
  }

  if (document.readyState === 'loading') {
    document.addEventListener('DOMContentLoaded', start);
  } else {
    start();
  }
})();
