// The core's WebAssembly, compiled from the bytes in the block of base64
// above as soon as the browser has parsed it, while it parses the rest of
// the page (off the page's thread in both browsers); start.js instantiates
// it once the module's script is there. Compiled whole: Firefox compiles a
// stream the page feeds it (compileStreaming of a ReadableStream) at less
// than half the speed.
//
// Compiled from the bytes and never from a data: URL of them: a module
// compiled from a URL carries it as its file name, and with a name of half
// a megabyte each error a call of the file system returns (an exception
// thrown under the module's frames) cost Firefox up to 10 ms, 90 ms of a
// load.

const MiredCompiled = new Promise((Resolve, Reject) => {
  performance.mark("mired-start");
  const Block = document.getElementById("binary");
  const Text = Block.textContent;
  Block.remove();
  let Bytes;
  if (typeof Uint8Array.fromBase64 === "function") {
    Bytes = Uint8Array.fromBase64(Text);
  } else {
    const Chars = atob(Text);
    Bytes = new Uint8Array(Chars.length);
    for (let I = 0; I < Chars.length; ++I) Bytes[I] = Chars.charCodeAt(I);
  }
  WebAssembly.compile(Bytes).then((Module) => {
    performance.mark("mired-compiled");
    Resolve(Module);
  }, Reject);
});
