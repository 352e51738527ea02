// The core's start, run as soon as the module's script (Emscripten's) is
// parsed: instantiated from the WebAssembly compile.js compiles, with the
// module's own start (its file system, its constructors) right after; the
// page's script (page.js) takes the running module from MiredStarted.

const MiredStarted = (() => {
  let Failed = null;
  const Failure = new Promise((_, Reject) => (Failed = Reject));
  const Running = MiredModule({
    instantiateWasm: (Imports, Done) => {
      MiredCompiled.then((Module) => WebAssembly.instantiate(Module, Imports).then((Instance) => Done(Instance, Module)))
        .catch(Failed);
      return {};
    },
  });
  return Promise.race([Running, Failure]).then((Module) => {
    performance.mark("mired-module");
    return Module;
  });
})();
