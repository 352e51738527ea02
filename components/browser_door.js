// The browser side of the door: everything the page asks of the browser
// about files and storage. A page may read only the files the user picked or
// dropped, and write only where the browser lets it: in place where the File
// System Access API is there (Chromium-based browsers), with the user's
// permission for the folder; elsewhere only as downloads, which the page then
// says. What the browser cannot do is refused with a message, never faked.

const MiredDoor = (() => {
  const SaveTypes = [{
    description: "セーブデータ（savedat.tvk）",
    accept: {"application/octet-stream": [".tvk"]},
  }];

  // Where the history of versions lives in the module's file system: the
  // folder the core's history takes for a user with no XDG_DATA_HOME, kept
  // in the page's own storage (IndexedDB) between visits.
  const StorageRoot = "/home/web_user/.local";

  function CanWriteInPlace() {
    return typeof window.showOpenFilePicker === "function" &&
           typeof window.showDirectoryPicker === "function";
  }

  // A file the user gave the page: its File, and where the browser allows
  // it, its handle (for the write in place) and later its folder's handle.
  function Picked(File, Handle) {
    return {file: File, name: File.name, size: File.size, handle: Handle || null, folder: null};
  }

  function Aborted(Error) {
    return Error && (Error.name === "AbortError" || Error.name === "NotAllowedError");
  }

  // The file picker: null when the user cancelled.
  async function PickSave(Input) {
    if (CanWriteInPlace()) {
      try {
        const [Handle] = await window.showOpenFilePicker({types: SaveTypes, multiple: false});
        return Picked(await Handle.getFile(), Handle);
      } catch (Error) {
        if (Aborted(Error)) return null;
        throw Error;
      }
    }
    return PickFile(Input);
  }

  // A plain file input (Firefox, Safari; import data everywhere). Firefox
  // may tell "cancel" before the "change" of a file chosen, so a cancel
  // counts only when no file follows it at once.
  function PickFile(Input) {
    return new Promise((Resolve) => {
      Input.value = "";
      let Timer = null;
      const Done = () => {
        clearTimeout(Timer);
        Input.removeEventListener("change", Done);
        Input.removeEventListener("cancel", Cancelled);
        Resolve(Input.files && Input.files.length ? Picked(Input.files[0], null) : null);
      };
      const Cancelled = () => {
        clearTimeout(Timer);
        Timer = setTimeout(Done, 1000);
      };
      Input.addEventListener("change", Done);
      Input.addEventListener("cancel", Cancelled);
      Input.click();
    });
  }

  // What was dropped: the first file, with its handle where the browser
  // gives one.
  async function Dropped(Transfer) {
    // The drop's data is there only until the event ends: taken at once.
    const File = Transfer.files && Transfer.files[0];
    const Item = Array.from(Transfer.items || []).find((I) => I.kind === "file");
    if (Item && typeof Item.getAsFileSystemHandle === "function" && CanWriteInPlace()) {
      try {
        const Handle = await Item.getAsFileSystemHandle();
        if (Handle && Handle.kind === "file") return Picked(await Handle.getFile(), Handle);
      } catch (Error) {
        // Falls back to the file itself, which the page may read but not write.
      }
    }
    return File ? Picked(File, null) : null;
  }

  async function Bytes(File) {
    return new Uint8Array(await File.arrayBuffer());
  }

  // The file as it is on disk now, where the browser can tell (a handle);
  // null where it gives only the file as it was picked.
  async function CurrentBytes(Save) {
    if (!Save.handle) return null;
    return Bytes(await Save.handle.getFile());
  }

  class TRefusal extends Error {}

  // The folder of the save, with the user's permission to write into it: the
  // backup goes beside the save.
  async function Folder(Save) {
    if (Save.folder) {
      const State = await Save.folder.queryPermission({mode: "readwrite"});
      if (State === "granted" ||
          (await Save.folder.requestPermission({mode: "readwrite"})) === "granted")
        return Save.folder;
    }
    let Chosen;
    try {
      Chosen = await window.showDirectoryPicker({mode: "readwrite", startIn: Save.handle});
    } catch (Error) {
      if (Aborted(Error))
        throw new TRefusal("フォルダーへの書き込みが許可されなかったため、何も書き込みませんでした。");
      throw Error;
    }
    const Path = await Chosen.resolve(Save.handle);
    if (!Path || Path.length !== 1)
      throw new TRefusal("選んだフォルダーには " + Save.name +
                         " がありません。セーブデータのあるフォルダーを選んでください。何も書き込みませんでした。");
    Save.folder = Chosen;
    return Chosen;
  }

  async function WriteHandle(Handle, Data) {
    const Stream = await Handle.createWritable({keepExistingData: false});
    try {
      await Stream.write(Data);
      await Stream.close();
    } catch (Error) {
      await Stream.abort().catch(() => {});
      throw Error;
    }
  }

  function Download(Name, Data) {
    const Url = URL.createObjectURL(new Blob([Data], {type: "application/octet-stream"}));
    const Link = document.createElement("a");
    Link.href = Url;
    Link.download = Name;
    Link.style.display = "none";
    document.body.append(Link);
    Link.click();
    Link.remove();
    setTimeout(() => URL.revokeObjectURL(Url), 60000);
  }

  // Puts the written save (and, when one was made, its backup first) where
  // the user's save is: in place, or as downloads. Says which.
  async function WriteOut(Save, BackUpName, BackUpData, SaveData) {
    if (Save.handle && CanWriteInPlace()) {
      const Dir = await Folder(Save);
      if (BackUpData) {
        const BackUp = await Dir.getFileHandle(BackUpName, {create: true});
        await WriteHandle(BackUp, BackUpData);
      }
      await WriteHandle(Save.handle, SaveData);
      return {inPlace: true};
    }
    if (BackUpData) Download(BackUpName, BackUpData);
    Download(Save.name, SaveData);
    return {inPlace: false};
  }

  // The page's own storage for the history: IndexedDB under the module's
  // file system. False (and the history only for this visit) where the
  // browser gives the page no storage.
  function SyncStorage(Module, Populate) {
    return new Promise((Resolve) => {
      try {
        Module.FS.syncfs(Populate, (Error) => Resolve(!Error));
      } catch (Error) {
        Resolve(false);
      }
    });
  }

  async function MountStorage(Module) {
    try {
      Module.FS.mkdirTree(StorageRoot);
      Module.FS.mount(Module.IDBFS, {}, StorageRoot);
    } catch (Error) {
      return false;
    }
    return SyncStorage(Module, true);
  }

  // Removes Folder of the module's file system and all in it.
  function RemoveTree(FS, Folder) {
    let Entries;
    try {
      Entries = FS.readdir(Folder);
    } catch (Error) {
      return;
    }
    for (const Name of Entries) {
      if (Name === "." || Name === "..") continue;
      const Path = Folder + "/" + Name;
      if (FS.isDir(FS.lstat(Path).mode)) RemoveTree(FS, Path);
      else FS.unlink(Path);
    }
    FS.rmdir(Folder);
  }

  return {CanWriteInPlace, PickSave, PickFile, Dropped, Bytes, CurrentBytes, WriteOut, Download,
          MountStorage, SyncStorage, RemoveTree, TRefusal};
})();
