// The module as a program under node: the process's environment (SONOTOUCH_DATA,
// SONOTOUCH_ASSET_CACHE, TZ, ...) and its command line as typed.
var Module = typeof Module !== 'undefined' ? Module : {};
if (typeof process === 'object' && typeof require === 'function') {
  // This emscripten reads the module with fetch wherever fetch exists, and node's fetch takes
  // no file paths: without it, the module is read from the file.
  if (typeof fetch === 'function') delete globalThis.fetch;
  Module['thisProgram'] = process.argv[1];
  // Ctrl-C and SIGTERM stop a run after its frame, as in the native program (exit 130, 143).
  [['SIGINT', 2], ['SIGTERM', 15]].forEach(function (s) {
    process.on(s[0], function () {
      if (Module['_sonotouch_stop']) Module['_sonotouch_stop'](s[1]);
      else process.exit(128 + s[1]);
    });
  });
  Module['preRun'] = (Module['preRun'] || []).concat([function () {
    for (var name in process.env) ENV[name] = process.env[name];
    var path = require('path');
    var fs = require('fs');
    // As the native program finds its data folder and cache beside itself.
    var here = path.dirname(process.argv[1]);
    if (!('SONOTOUCH_DATA' in process.env) && fs.existsSync(path.join(here, '..', 'scenes', 'Baseline_Cube.json'))) {
      ENV['SONOTOUCH_DATA'] = path.resolve(here, '..');
    }
    if (!('SONOTOUCH_ASSET_CACHE' in process.env) && fs.existsSync(path.join(here, 'asset-cache'))) {
      ENV['SONOTOUCH_ASSET_CACHE'] = path.resolve(here, 'asset-cache');
    }
  }]);
}
