// The core's WebAssembly lies in the page as base64, in blocks of data that
// follow this script, each with a call of MiredFeed behind it: the browser
// compiles it as a stream while it still parses the blocks after and the
// rest of the page (off the page's thread in both browsers). start.js
// instantiates it once the module's script is there.
//
// Compiled from the bytes and never from a data: URL of them: a module
// compiled from a URL carries it as its file name, and with a name of half
// a megabyte each error a call of the file system returns (an exception
// thrown under the module's frames) cost Firefox up to 10 ms, 90 ms of a
// load.

let MiredFeed = null;
const MiredCompiled = new Promise((Resolve, Reject) => {
  performance.mark("mired-start");
  const Done = (Module) => {
    performance.mark("mired-compiled");
    Resolve(Module);
  };

  function Decoded(Text) {
    if (typeof Uint8Array.fromBase64 === "function") return Uint8Array.fromBase64(Text);
    const Chars = atob(Text);
    const Bytes = new Uint8Array(Chars.length);
    for (let I = 0; I < Chars.length; ++I) Bytes[I] = Chars.charCodeAt(I);
    return Bytes;
  }

  // Where the browser compiles no stream, the blocks are gathered and
  // compiled after the last.
  let Stream = null;
  const Gathered = [];
  try {
    if (typeof WebAssembly.compileStreaming === "function" && typeof ReadableStream === "function") {
      const Bytes = new ReadableStream({start: (Controller) => (Stream = Controller)});
      WebAssembly.compileStreaming(new Response(Bytes, {headers: {"Content-Type": "application/wasm"}}))
        .then(Done, Reject);
    }
  } catch (Error) {
    Stream = null;
  }

  // The block of data Id to the compiler (taken out of the page once read);
  // null after the last.
  let Broken = false;
  MiredFeed = (Id) => {
    if (Broken) return;
    try {
      if (Id !== null) {
        const Block = document.getElementById(Id);
        const Bytes = Decoded(Block.textContent);
        Block.remove();
        if (Stream) Stream.enqueue(Bytes);
        else Gathered.push(Bytes);
      } else if (Stream) {
        Stream.close();
      } else {
        const All = new Uint8Array(Gathered.reduce((Sum, Part) => Sum + Part.length, 0));
        Gathered.reduce((At, Part) => (All.set(Part, At), At + Part.length), 0);
        WebAssembly.compile(All).then(Done, Reject);
      }
    } catch (Error) {
      Broken = true;
      if (Stream) Stream.error(Error);
      Reject(Error);
    }
  };
});
