// The test page's browser under node (its --pre-js): the window, document, canvas and WebGL
// context that emscripten's GLUT and WebGL code reach for, as stand-ins that take any call and
// draw nothing (the calls are recorded before they reach WebGL), and the page's clock, held so
// that each tick is drawn once: tick 1 (main's own), its frame, tick 2, its frame, and so on.
// Usage: node reviza1-calls.js TICKS

// Any property it was not given is another stand-in; as a number it is 0.
function standIn() {
  return new Proxy(function () {}, {
    get: (target, name) =>
      name in target ? target[name] : name === Symbol.toPrimitive ? () => 0 : standIn(),
    apply: () => standIn(),
  });
}

var window = standIn();
var document = standIn();
Module["canvas"] = standIn();

// The program's 16 ms timer, the page's only one, waits here for its tick; a frame requested
// waits for the tick's end.
var heldTimers = [];
var requestedFrames = [];
var setTimeout = (callback) => heldTimers.push(callback);
var requestAnimationFrame = (callback) => requestedFrames.push(callback);

Module["postRun"] = () => {
  const ticks = Number(process.argv[2]);
  if (!(ticks >= 1)) throw new Error("usage: node reviza1-calls.js TICKS");
  for (let tick = 1; ; ++tick) {
    requestedFrames.splice(0).forEach((draw) => draw());
    if (tick === ticks) break;
    if (heldTimers.length !== 1) {
      throw new Error(`${heldTimers.length} timers armed after tick ${tick}, not the tick's one`);
    }
    heldTimers.shift()();
  }
};
