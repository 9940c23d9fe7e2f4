// Second script of the engine page: a picture that does not change is not
// drawn again. The engine draws every frame of the movie in full, moving or
// not, and each drawing makes the page, the compositor and the host's window
// draw again: with a still movie that was nearly all the CPU an idle host
// used. Here the engine's drawing into the player's 2D canvas is recorded
// frame by frame and put on the canvas only when it differs from the frame
// the canvas shows, or when anything it draws from has changed since. While
// the picture stays still the engine's loop runs on a timer instead of
// animation frames, which keep the compositor awake.
(() => {
  'use strict';

  const Context = CanvasRenderingContext2D.prototype;
  const nativeOf = new Map();   // name -> the context's own method
  const nativeSetters = new Map();
  const nativeGetters = new Map();

  // Methods that make an object and leave the canvas alone.
  const MAKERS = new Set(['createLinearGradient', 'createRadialGradient', 'createConicGradient',
    'createPattern', 'createImageData']);
  // Methods that read the canvas or its state: what was recorded goes first.
  const READERS = new Set(['getImageData', 'getTransform', 'isPointInPath', 'isPointInStroke',
    'measureText', 'getLineDash', 'getContextAttributes', 'isContextLost']);
  // Paths, gradients and patterns of at most this many operations are
  // compared by what they hold; larger ones only with themselves.
  const MAX_OPS = 64;

  let screen = null;          // the context of the player's canvas
  let frame = null;           // { commands: [[kind, name, target, args, objectKeys]] } while one is recorded
  let frameSerial = 0;
  let passThrough = false;    // until the frame ends: drawn as it comes
  let endQueued = false;
  let shown = null;           // the commands of the frame the canvas shows
  let shownOutside = 0;       // outsideVersion when it was drawn
  let outsideVersion = 0;     // anything the screen may draw from changed
  let stillFrames = 0;        // frames in a row that changed nothing
  let resting = false;        // the engine's loop runs on a timer
  let changedInRest = 0;      // frames in a row that changed while resting
  let drawnFrames = 0;
  let lastFrameAt = 0;
  let frameGap = 0;           // the time between the engine's frames, smoothed
  let tickedByTimer = false;  // the tick running now came from the still loop's timer
  let frameByTimer = false;   // the frame being drawn came from such a tick

  // ---- describing values, so that two frames can be compared ----

  const ids = new WeakMap();
  let nextId = 0;
  function idOf(object) {
    let id = ids.get(object);
    if (id === undefined) {
      id = ++nextId;
      ids.set(object, id);
    }
    return id;
  }

  // Paths, gradients and patterns: what was done to each, or who it is.
  const records = new WeakMap();
  function recordOf(object) {
    let record = records.get(object);
    if (!record) {
      // Made before this script or elsewhere: only itself is equal to it.
      record = { ops: null, version: 0, usedIn: 0, transform: '', key: null };
      records.set(object, record);
    }
    return record;
  }

  function keyOf(object) {
    const record = recordOf(object);
    if (record.key === null) {
      const body = record.ops !== null ? '[' + record.ops.join(';') + ']' : '#' + idOf(object) + ':' + record.version;
      record.key = body + record.transform;
    }
    return record.key;
  }

  function describe(value) {
    switch (typeof value) {
      case 'number': return 'n' + value;
      case 'string': return 's' + value;
      case 'boolean': return value ? 't' : 'f';
      case 'undefined': return 'u';
      default: break;
    }
    if (value === null) return 'z';
    if (value instanceof Path2D || value instanceof CanvasGradient || value instanceof CanvasPattern) {
      const record = recordOf(value);
      record.usedIn = frameSerial;
      return 'r' + keyOf(value);
    }
    if ((typeof DOMMatrixReadOnly === 'function' && value instanceof DOMMatrixReadOnly)
        || (typeof SVGMatrix === 'function' && value instanceof SVGMatrix)) {
      return 'm' + [value.a, value.b, value.c, value.d, value.e, value.f].join(',');
    }
    // A video goes on: never the same twice.
    if (value instanceof HTMLVideoElement) return 'v' + (++nextId);
    return 'o' + idOf(value);
  }

  function track(object, ops) {
    records.set(object, { ops, version: 0, usedIn: 0, transform: '', key: null });
  }

  function mutated(object, text) {
    const record = recordOf(object);
    // A path already drawn from in this frame must be drawn as it was.
    if (frame !== null && record.usedIn === frameSerial) drawNow();
    ++record.version;
    record.key = null;
    if (record.ops !== null) {
      record.ops.push(text);
      if (record.ops.length > MAX_OPS) record.ops = null;
    }
  }

  // Paths know how they were made.
  const NativePath2D = window.Path2D;
  class TrackedPath2D extends NativePath2D {
    constructor(...args) {
      super(...args);
      let ops = [];
      if (args.length > 0) {
        const text = args.map(describe).join(',');
        ops = text.length <= 256 ? ['new(' + text + ')'] : null;
      }
      track(this, ops);
    }
  }
  for (const name of Object.getOwnPropertyNames(NativePath2D.prototype)) {
    const method = NativePath2D.prototype[name];
    if (name === 'constructor' || typeof method !== 'function') continue;
    Object.defineProperty(TrackedPath2D.prototype, name, {
      configurable: true,
      writable: true,
      value: function (...args) {
        mutated(this, name + '(' + args.map(describe).join(',') + ')');
        return method.apply(this, args);
      },
    });
  }
  window.Path2D = TrackedPath2D;

  const nativeAddColorStop = CanvasGradient.prototype.addColorStop;
  CanvasGradient.prototype.addColorStop = function (...args) {
    mutated(this, 'stop(' + args.map(describe).join(',') + ')');
    return nativeAddColorStop.apply(this, args);
  };

  const nativePatternTransform = CanvasPattern.prototype.setTransform;
  CanvasPattern.prototype.setTransform = function (...args) {
    const record = recordOf(this);
    if (frame !== null && record.usedIn === frameSerial) drawNow();
    record.transform = '@' + args.map(describe).join(',');
    record.key = null;
    return nativePatternTransform.apply(this, args);
  };

  // ---- frames ----

  function replay(commands) {
    for (const [kind, name, target, args] of commands) {
      if (kind === 'call') nativeOf.get(name).apply(screen, args);
      else if (kind === 'set') nativeSetters.get(name).call(screen, args[0]);
      else if (kind === 'attr') nativeSetAttribute.apply(target, args);
      else if (kind === 'attrNS') nativeSetAttributeNS.apply(target, args);
    }
  }

  function queueEnd() {
    if (endQueued) return;
    endQueued = true;
    frameByTimer = tickedByTimer;
    // The engine draws a frame in one go, inside one task.
    queueMicrotask(endFrame);
  }

  function startFrame() {
    frame = { commands: [] };
    ++frameSerial;
    queueEnd();
  }

  // What was recorded goes on the canvas now; the rest of the frame follows
  // as it comes, and the next frame is drawn whatever it holds.
  function drawNow() {
    if (frame !== null) replay(frame.commands);
    frame = null;
    passThrough = true;
    shown = null;
    queueEnd();
  }

  // Values compare as they are; objects by the description taken when the
  // command was recorded (a path may change after it was drawn). No text is
  // made for numbers: the engine gives thousands of them a frame.
  function sameCommand(a, b) {
    if (a[0] !== b[0] || a[1] !== b[1] || a[2] !== b[2]) return false;
    const argsA = a[3];
    const argsB = b[3];
    if (argsA.length !== argsB.length) return false;
    const keysA = a[4];
    const keysB = b[4];
    for (let i = argsA.length - 1; i >= 0; --i) {
      if (keysA !== null && keysA[i] !== undefined) {
        if (keysB === null || keysA[i] !== keysB[i]) return false;
      } else if (!Object.is(argsA[i], argsB[i])) {
        return false;
      }
    }
    return true;
  }

  function sameAsShown(commands) {
    if (shown === null || shownOutside !== outsideVersion || commands.length !== shown.length) return false;
    for (let i = commands.length - 1; i >= 0; --i) {
      if (!sameCommand(commands[i], shown[i])) return false;
    }
    return true;
  }

  function endFrame() {
    endQueued = false;
    // The movie's frame time, as seen while every tick is an animation frame.
    const now = performance.now();
    if (lastFrameAt > 0 && !frameByTimer) {
      const gap = Math.min(now - lastFrameAt, 1000);
      frameGap = frameGap === 0 ? gap : frameGap * 0.8 + gap * 0.2;
    }
    lastFrameAt = now;
    if (passThrough) {
      passThrough = false;
      ++drawnFrames;
      changed(true);
      return;
    }
    if (frame === null) return;
    if (sameAsShown(frame.commands)) {
      changed(false);
    } else {
      replay(frame.commands);
      ++drawnFrames;
      shown = frame.commands;
      shownOutside = outsideVersion;
      changed(true);
    }
    frame = null;
  }

  // The loop rests after a few frames that changed nothing. A resting loop
  // wakes when two frames in a row change (a movie that animates): a single
  // change now and then (a blinking text cursor) is drawn without waking it.
  function changed(yes) {
    if (!yes) {
      ++stillFrames;
      changedInRest = 0;
      if (stillFrames >= STILL_AFTER) resting = true;
      return;
    }
    stillFrames = 0;
    if (resting && ++changedInRest < WAKE_AFTER) return;
    resting = false;
    changedInRest = 0;
    wakeLoop();
  }

  function record(kind, name, target, args) {
    if (frame === null) startFrame();
    let objectKeys = null;
    for (let i = 0; i < args.length; ++i) {
      const value = args[i];
      if (value !== null && typeof value === 'object') {
        if (objectKeys === null) objectKeys = [];
        objectKeys[i] = describe(value);
      }
    }
    frame.commands.push([kind, name, target, args, objectKeys]);
  }

  const isScreen = (context) => context === screen && screen !== null;

  // ---- the context ----

  for (const name of Object.getOwnPropertyNames(Context)) {
    const descriptor = Object.getOwnPropertyDescriptor(Context, name);
    if (name === 'constructor') continue;
    if (typeof descriptor.value === 'function') {
      const method = descriptor.value;
      nativeOf.set(name, method);
      let wrapper;
      if (MAKERS.has(name)) {
        wrapper = function (...args) {
          const made = method.apply(this, args);
          if (made && name !== 'createImageData' && name !== 'createPattern') {
            track(made, [name + '(' + args.map(describe).join(',') + ')']);
          }
          return made;
        };
      } else if (READERS.has(name)) {
        wrapper = function (...args) {
          if (isScreen(this) && frame !== null) drawNow();
          return method.apply(this, args);
        };
      } else {
        wrapper = function (...args) {
          if (!isScreen(this)) {
            ++outsideVersion;
            return method.apply(this, args);
          }
          if (passThrough) return method.apply(this, args);
          record('call', name, null, args);
          return undefined;
        };
      }
      Object.defineProperty(Context, name, { ...descriptor, value: wrapper });
    } else if (descriptor.get || descriptor.set) {
      const { get, set } = descriptor;
      if (get) nativeGetters.set(name, get);
      if (set) nativeSetters.set(name, set);
      Object.defineProperty(Context, name, {
        ...descriptor,
        get: get && function () {
          if (name !== 'canvas' && isScreen(this) && frame !== null) drawNow();
          return get.call(this);
        },
        set: set && function (value) {
          if (!isScreen(this)) {
            ++outsideVersion;
            set.call(this, value);
          } else if (passThrough) {
            set.call(this, value);
          } else {
            record('set', name, null, [value]);
          }
        },
      });
    }
  }

  // The player's canvas is the one whose 2D context is asked for with
  // options (the engine's own bitmaps ask without).
  const Canvas = HTMLCanvasElement.prototype;
  const nativeGetContext = Canvas.getContext;
  Canvas.getContext = function (type, options) {
    const context = nativeGetContext.call(this, type, options);
    if (type === '2d' && options !== undefined && context && context !== screen) {
      screen = context;
      frame = null;
      shown = null;
    }
    return context;
  };
  for (const name of ['width', 'height']) {
    const descriptor = Object.getOwnPropertyDescriptor(Canvas, name);
    Object.defineProperty(Canvas, name, {
      ...descriptor,
      set(value) {
        // A size set clears the canvas.
        if (screen !== null && this === nativeGetters.get('canvas').call(screen)) {
          if (frame !== null) drawNow();
          shown = null;
        } else {
          ++outsideVersion;
        }
        descriptor.set.call(this, value);
      },
    });
  }

  // The engine gives colour effects through an SVG filter whose values it
  // sets before each drawing that uses them: they belong to the frame.
  const nativeSetAttribute = Element.prototype.setAttribute;
  const nativeSetAttributeNS = Element.prototype.setAttributeNS;
  Element.prototype.setAttribute = function (...args) {
    if (this instanceof SVGElement && screen !== null) {
      if (frame !== null && !passThrough) {
        record('attr', 'setAttribute', this, args);
        return undefined;
      }
      ++outsideVersion;
    }
    return nativeSetAttribute.apply(this, args);
  };
  Element.prototype.setAttributeNS = function (...args) {
    if (this instanceof SVGElement && screen !== null) {
      if (frame !== null && !passThrough) {
        record('attrNS', 'setAttributeNS', this, args);
        return undefined;
      }
      ++outsideVersion;
    }
    return nativeSetAttributeNS.apply(this, args);
  };

  // ---- the engine's loop ----

  // While the picture stays still the loop needs no animation frames: a
  // timer every few frames of the movie does, since the engine runs the
  // frames that are due (up to five) in one tick, so the movie's frames,
  // scripts and timers all run, only drawn less often. Input brings the
  // animation frames back at once, so that the movie answers it promptly.
  const nativeRequest = window.requestAnimationFrame.bind(window);
  const nativeCancel = window.cancelAnimationFrame.bind(window);
  const STILL_AFTER = 2;
  const WAKE_AFTER = 2;
  const STILL_TICK_FRAMES = 4;
  const STILL_TICK_MAX_MS = 200;
  const waiting = new Map();    // our id -> { frame: native id | 0, timer: id | 0, callback }
  let nextRequest = 0;

  function runRequest(id, time) {
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    if (entry.frame) nativeCancel(entry.frame);
    if (entry.timer) clearTimeout(entry.timer);
    tickedByTimer = entry.timer !== 0;
    try {
      entry.callback(time);
    } finally {
      tickedByTimer = false;
    }
  }

  // A frame that changed brings waiting callbacks back to animation frames.
  function wakeLoop() {
    for (const [id, entry] of waiting) {
      if (entry.timer) {
        clearTimeout(entry.timer);
        entry.timer = 0;
        entry.frame = nativeRequest((time) => runRequest(id, time));
      }
    }
  }

  // Input, and a new movie (its first frames must not wait for the timer
  // the movie before it had earned), bring animation frames back at once.
  function wake() {
    stillFrames = 0;
    changedInRest = 0;
    resting = false;
    wakeLoop();
  }

  for (const type of ['pointerdown', 'pointermove', 'pointerup', 'keydown', 'keyup', 'wheel', 'focus']) {
    window.addEventListener(type, wake, { capture: true, passive: true });
  }

  window.requestAnimationFrame = function (callback) {
    // The engine's loop can be started twice (a visibility change restarts
    // it while a tick is pending): two loops tick, and draw, twice as often
    // for nothing. A callback already waiting is not queued again.
    for (const [waitingId, entry] of waiting) {
      if (entry.callback === callback) return waitingId;
    }
    const id = ++nextRequest;
    const entry = { frame: 0, timer: 0, callback };
    waiting.set(id, entry);
    if (resting && frameGap > 0) {
      const delay = Math.max(8, Math.min(frameGap * STILL_TICK_FRAMES, STILL_TICK_MAX_MS));
      entry.timer = setTimeout(() => runRequest(id, performance.now()), delay);
    } else {
      entry.frame = nativeRequest((time) => runRequest(id, time));
    }
    return id;
  };
  window.cancelAnimationFrame = function (id) {
    const entry = waiting.get(id);
    if (!entry) return;
    waiting.delete(id);
    if (entry.frame) nativeCancel(entry.frame);
    if (entry.timer) clearTimeout(entry.timer);
  };

  // The engine asks for gamepads on every tick of its loop, which starts the
  // browser's polling of input devices 60 times a second. Course movies take
  // no gamepad input (no buttons are mapped): there are none.
  Object.defineProperty(Navigator.prototype, 'getGamepads', {
    configurable: true,
    writable: true,
    value: function () { return []; },
  });

  // ---- sound ----

  // The engine keeps its sound output running all the time, mixing silence
  // when nothing sounds, so the page's and the audio service's sound threads
  // never rest. After a second of silence the output is suspended: the
  // engine goes on mixing against a clock of our own (its buffers "end" on a
  // timer) and the output resumes with the first buffer that holds a sound.
  const SILENCE_BEFORE_REST_S = 1;
  const NativeAudioContext = window.AudioContext;
  const BaseContext = BaseAudioContext.prototype;
  const nativeCurrentTime = Object.getOwnPropertyDescriptor(BaseContext, 'currentTime').get;
  const nativeState = Object.getOwnPropertyDescriptor(BaseContext, 'state').get;
  const nativeResume = NativeAudioContext.prototype.resume;
  const nativeSuspend = NativeAudioContext.prototype.suspend;
  const nativeStart = AudioBufferSourceNode.prototype.start;
  const clocks = new WeakMap();

  class RestingAudioContext extends NativeAudioContext {
    constructor(...args) {
      super(...args);
      // offset: our time minus the output's; while resting our time runs
      // from restAt (ours) since restSince (the page's clock, ms).
      clocks.set(this, { resting: false, wanted: 'running', offset: 0, restAt: 0, restSince: 0, silent: 0 });
    }
  }
  window.AudioContext = RestingAudioContext;

  function timeOf(context, clock) {
    if (clock.resting) return clock.restAt + (performance.now() - clock.restSince) / 1000;
    return nativeCurrentTime.call(context) + clock.offset;
  }

  Object.defineProperty(BaseContext, 'currentTime', {
    configurable: true,
    get() {
      const clock = clocks.get(this);
      return clock ? timeOf(this, clock) : nativeCurrentTime.call(this);
    },
  });
  Object.defineProperty(BaseContext, 'state', {
    configurable: true,
    get() {
      const clock = clocks.get(this);
      return clock && clock.resting ? clock.wanted : nativeState.call(this);
    },
  });
  RestingAudioContext.prototype.resume = function () {
    const clock = clocks.get(this);
    if (clock) clock.wanted = 'running';
    return clock && clock.resting ? Promise.resolve() : nativeResume.call(this);
  };
  RestingAudioContext.prototype.suspend = function () {
    const clock = clocks.get(this);
    if (clock) clock.wanted = 'suspended';
    return clock && clock.resting ? Promise.resolve() : nativeSuspend.call(this);
  };

  function isSilent(buffer) {
    if (!buffer) return false;
    for (let channel = 0; channel < buffer.numberOfChannels; ++channel) {
      const samples = buffer.getChannelData(channel);
      for (let i = 0; i < samples.length; ++i) {
        if (samples[i] !== 0) return false;
      }
    }
    return true;
  }

  AudioBufferSourceNode.prototype.start = function (when = 0, ...rest) {
    const context = this.context;
    const clock = clocks.get(context);
    if (!clock) return nativeStart.call(this, when, ...rest);
    const silent = isSilent(this.buffer);
    clock.silent = silent ? clock.silent + (this.buffer ? this.buffer.duration : 0) : 0;
    const now = timeOf(context, clock);
    if (clock.resting && !silent && clock.wanted === 'running') {
      // Our clock goes on from where it is; the output's from where it stopped.
      clock.offset = now - nativeCurrentTime.call(context);
      clock.resting = false;
      nativeResume.call(context);
    } else if (!clock.resting && silent && clock.silent >= SILENCE_BEFORE_REST_S && clock.wanted === 'running') {
      clock.restAt = now;
      clock.restSince = performance.now();
      clock.resting = true;
      nativeSuspend.call(context);
    }
    if (clock.resting) {
      const endsIn = Math.max(0, (when > 0 ? when : now) - now + (this.buffer ? this.buffer.duration : 0));
      setTimeout(() => this.dispatchEvent(new Event('ended')), endsIn * 1000);
      return undefined;
    }
    return nativeStart.call(this, when > 0 ? Math.max(0, when - clock.offset) : 0, ...rest);
  };

  window.velorixStill = {
    // For measurements: frames the engine drew, those put on the canvas.
    stats: () => ({ frames: frameSerial, drawn: drawnFrames, resting, recording: screen !== null }),
    wake,
  };
})();
