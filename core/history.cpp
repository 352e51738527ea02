#include "core/history.h"

#include <cstdint>
#include <cstdlib>

#include "components/known_folder.h"
#include "components/path_name.h"
#include "components/private_folder.h"
#include "components/safe_file.h"

using TTime = std::chrono::system_clock::time_point;

namespace {

// Not owned: whoever installs a history must keep it alive until another, or null, takes its
// place.
THistory* Installed = nullptr;

constexpr char SettingsName[] = "settings";
// "keep=10000\n" and room for a comment or two; anything larger is no
// settings file of ours.
constexpr std::size_t MaxSettingsSize = 4096;

// A count as mired-cli takes numbers: decimal digits only ("010" is 10), no
// sign, no blanks, 0 to MaxKeep.
bool ParseKeep(const std::string& Text, int& Value) {
    // Six digits at most keep the sum below at 999999 or less, which a 32-bit long holds, so the
    // loop needs no overflow test. Leading zeros count toward the six.
    if (Text.empty() || Text.size() > 6)
        return false;
    long Number = 0;
    for (const char C : Text) {
        if (C < '0' || C > '9')
            return false;
        Number = Number * 10 + (C - '0');
    }
    if (Number > THistory::MaxKeep)
        return false;
    // Value is written only on success, so a caller's earlier value survives a refused text.
    Value = static_cast<int>(Number);
    return true;
}

// The shift turns bytes into MiB: 1048576 >> 20 is 1.
std::string TooLargeWarning(const std::string& FileName) {
    return "history: " + FileName + " is larger than " +
           std::to_string(THistory::MaxCopySize >> 20) + " MiB; no copy of it kept";
}

} // namespace

std::string JoinedWarnings(const std::string& Warning, const std::string& More) {
    return Warning.empty() || More.empty() ? Warning + More : Warning + "\n" + More;
}

THistory::THistory(std::string Folder, TClock Clock)
    : FFolder(std::move(Folder)), FClock(std::move(Clock)) {}

// Splits a given folder into its parent as Base and its last name as the single step, so that only
// the last folder is opened or made as the history's own. Without a given folder the user's data
// folder is the Base and three steps follow. An empty Base tells the callers that there is no
// place at all.
THistory::TLocation THistory::Location() const {
    TLocation Where;
    if (!FFolder.empty()) {
        std::string Path = NativePath::Normal(FFolder);
        // A path that ends in a separator has no last name; its parent is the same folder without
        // the separator.
        if (NativePath::FileName(Path).empty())
            Path = NativePath::Parent(Path);
        Where.Base = NativePath::Parent(Path);
        Where.Steps = {NativePath::FileName(Path)};
        // A bare relative name has no parent. The current folder stands in, since an empty Base
        // would read as no place found.
        if (Where.Base.empty())
            Where.Base = ".";
        return Where;
    }
    Where.Base = KnownFolder::UserDataFolder(&Where.Reason);
    if (!Where.Base.empty())
        Where.Steps = {"QEV", "MIRED_E", "history"};
    return Where;
}

std::string THistory::FolderFromEnvironment() {
    return THistory().Folder();
}

// Only puts the path together; nothing is opened, made or checked here.
std::string THistory::Folder() const {
    const TLocation Where = Location();
    if (Where.Base.empty())
        return {};
    std::string Path = Where.Base;
    for (const std::string& Step : Where.Steps)
        Path = KnownFolder::Join(Path, Step);
    return Path;
}

std::string THistory::SaveFolder(const std::string& FileName) const {
    const std::string Key = HistoryNames::KeyPath(FileName);
    const std::string Present = KnownFolder::Join(Folder(), HistoryNames::SaveFolderName(Key));
    const std::string Earlier =
        KnownFolder::Join(Folder(), HistoryNames::EarlierSaveFolderName(Key));
    // The one OpenSave takes: an earlier version's, until one of the present name is there.
    SafeFile::TKind Kind = SafeFile::TKind::Missing;
    std::string Unknown;
    if (Earlier != Present && SafeFile::KindOf(Present, false, Kind, Unknown) &&
        Kind == SafeFile::TKind::Missing && SafeFile::KindOf(Earlier, false, Kind, Unknown) &&
        Kind != SafeFile::TKind::Missing)
        return Earlier;
    return Present;
}

bool THistory::OpenRoot(TPrivateFolder& Root, bool Create, std::string& Error) const {
    const TLocation Where = Location();
    if (Where.Base.empty()) {
        Error = "no folder for it: " + Where.Reason;
        return false;
    }
    if (Root.Open(Where.Base, Where.Steps, Create))
        return true;
    Error = Root.ErrMsg;
    return false;
}

bool THistory::OpenSave(const std::string& FileName, TPrivateFolder& Root, TPrivateFolder& Save,
                        bool Create, std::string& Error) const {
    if (!Root.IsOpen() && !OpenRoot(Root, Create, Error))
        return false;
    const std::string Key = HistoryNames::KeyPath(FileName);
    const std::string Name = HistoryNames::SaveFolderName(Key);
    const std::string Earlier = HistoryNames::EarlierSaveFolderName(Key);
    // The folder an earlier version of Mired named holds the save's history
    // until one of the present name is there: no version is left behind.
    if (Earlier != Name && !Root.OpenFolder(Name, false, Save) && Save.Missing &&
        Root.OpenFolder(Earlier, false, Save))
        return true;
    if (Save.IsOpen() || Root.OpenFolder(Name, Create, Save))
        return true;
    Error = Save.ErrMsg;
    return false;
}

THistory& THistory::Current() {
    // Built on the first call and kept until the program ends. Its folder is empty, so Location
    // asks for the user's data folder.
    static THistory FromEnvironment;
    return Installed ? *Installed : FromEnvironment;
}

// Passing the returned pointer back to Install restores the state before.
THistory* THistory::Install(THistory* History) {
    THistory* Previous = Installed;
    Installed = History;
    return Previous;
}

TTime THistory::Now() const {
    // An empty std::function must not be called, as that throws; it stands for the system clock
    // here.
    return FClock ? FClock() : std::chrono::system_clock::now();
}

int THistory::Keep(std::string* Warning) const {
    TPrivateFolder Root;
    std::string Error;
    if (!OpenRoot(Root, false, Error)) {
        // No history yet: the default, and nothing to say about it.
        if (!Root.Missing && Warning)
            *Warning = "history: " + Error + "; the setting there is not read";
        return KeepIn(nullptr, Warning);
    }
    return KeepIn(&Root, Warning);
}

// The environment's Keep, when it gives one; Warning receives why not, when
// it gives a bad one.
static bool EnvironmentKeep(int& Value, std::string* Warning) {
    const char* Env = std::getenv(THistory::KeepVariable);
    // A variable set to nothing counts as unset and earns no warning.
    if (Env == nullptr || *Env == '\0')
        return false;
    if (ParseKeep(Env, Value))
        return true;
    if (Warning)
        *Warning = std::string("history: ") + THistory::KeepVariable + "='" + Env +
                   "' is not a number of versions (0 to " + std::to_string(THistory::MaxKeep) +
                   "); it is ignored";
    return false;
}

// A null Root means that no folder could be opened: the environment is still asked, then the
// default holds.
int THistory::KeepIn(TPrivateFolder* Root, std::string* Warning) const {
    if (int Value = 0; EnvironmentKeep(Value, Warning))
        return Value;
    if (!Root)
        return DefaultKeep;
    std::vector<std::uint8_t> Bytes;
    switch (Root->ReadFile(SettingsName, MaxSettingsSize, Bytes)) {
    case TPrivateFolder::TRead::Ok:
        break;
    case TPrivateFolder::TRead::Missing:
        return DefaultKeep;
    default:
        // A bad environment value may have filled Warning just before; that text stays and this
        // one is dropped.
        if (Warning && Warning->empty())
            *Warning = "history: " + Root->ErrMsg + "; the default of " +
                       std::to_string(DefaultKeep) + " versions is kept";
        return DefaultKeep;
    }
    const std::string Text(Bytes.begin(), Bytes.end());
    // The first line that parses wins and other lines are passed over: "note\nkeep=20\n" skips the
    // first line and gives 20. A last line without a line break is read too, as End then becomes
    // the text's size and the next At lies beyond it.
    for (std::size_t At = 0; At < Text.size();) {
        std::size_t End = Text.find('\n', At);
        if (End == std::string::npos)
            End = Text.size();
        const std::string Line = Text.substr(At, End - At);
        int Value = 0;
        // The digits must reach to the end of the line, so a trailing blank or carriage return
        // makes the line count for nothing.
        if (Line.rfind("keep=", 0) == 0 && ParseKeep(Line.substr(5), Value))
            return Value;
        At = End + 1;
    }
    return DefaultKeep;
}

std::string THistory::SetKeep(int Keep) {
    if (Keep < 0 || Keep > MaxKeep)
        return "the number of versions kept must lie between 0 and " + std::to_string(MaxKeep);
    TPrivateFolder Root;
    std::string Error;
    if (!OpenRoot(Root, true, Error))
        return "history: " + Error;
    // Written in the form KeepIn looks for. A valid environment value still goes before the stored
    // one.
    const std::string Text = "keep=" + std::to_string(Keep) + "\n";
    if (!Root.WriteFile(SettingsName, reinterpret_cast<const std::uint8_t*>(Text.data()),
                        Text.size(), true))
        return "history: " + Root.ErrMsg;
    return {};
}

std::vector<THistory::TVersion> THistory::Versions(const std::string& FileName,
                                                   std::string* Warning) const {
    std::vector<TVersion> Versions;
    TPrivateFolder Root, Save;
    std::string Error;
    std::vector<HistoryStore::TStored> Stored;
    if (!OpenSave(FileName, Root, Save, false, Error)) {
        // A history not made yet is no matter for a warning.
        if (Warning && !Root.Missing && !Save.Missing)
            *Warning = "history: " + Error;
        return Versions;
    }
    if (!HistoryStore::List(Save, Stored)) {
        if (Warning)
            *Warning = "history: " + Save.ErrMsg;
        return Versions;
    }
    // A link says its size only by its name, as a damaged version does.
    for (HistoryStore::TStored& Each : Stored)
        Versions.push_back({Save.PathOf(Each.Name), Each.Name, Each.Version.Time,
                            Each.Link ? Each.Version.Size : Each.Size});
    return Versions;
}

bool THistory::ReadVersion(const std::string& FileName, const TVersion& Version,
                           std::vector<std::uint8_t>& Bytes, std::string& Error) const {
    TPrivateFolder Root, Save;
    if (!OpenSave(FileName, Root, Save, false, Error))
        return false;
    // Only Version.Name is used, looked up in FileName's own folder; Version.Path plays no part.
    return HistoryStore::Read(Save, Version.Name, Bytes, Error);
}

bool THistory::OpenToKeep(TPrivateFolder& Root, int& Kept, std::string& Warning) const {
    // Turned off from the environment: not even the folders are opened.
    if (int Off = 0; EnvironmentKeep(Off, nullptr) && Off == 0)
        return false;
    std::string Error;
    if (!OpenRoot(Root, true, Error)) {
        Warning = "history: " + Error + "; no copy kept";
        return false;
    }
    // This asks the environment a second time, now with Warning, so a bad value that was passed
    // over silently above is reported once.
    Kept = KeepIn(&Root, &Warning);
    // A stored 0 is known only after the folder has been opened or made, unlike a 0 from the
    // environment.
    return Kept != 0;
}

std::string THistory::KeepBeforeWrite(const std::string& FileName) {
    return KeepBeforeWrite(FileName, SafeFile::NoHandle);
}

std::string THistory::KeepBeforeWrite(const std::string& FileName, std::intptr_t Held) {
    try {
        // The setting first: with the history off the file is not even read.
        TPrivateFolder Root;
        std::string Warning;
        int Kept = 0;
        if (!OpenToKeep(Root, Kept, Warning))
            return Warning;
        // Nothing there, or no file (a folder in the save's place): nothing
        // to keep, and the write reports what it finds itself.
        // A held file (a regular one, locked) is read through its handle
        // while the name still names it: the file the write replaces.
        const bool Through = Held != SafeFile::NoHandle && SafeFile::StillNames(Held, FileName);
        SafeFile::TKind Kind = SafeFile::TKind::Regular;
        std::string Unknown;
        if (!Through && !SafeFile::KindOf(FileName, true, Kind, Unknown))
            return JoinedWarnings(Warning, "history: " + Unknown + "; no copy of it kept");
        if (Kind != SafeFile::TKind::Regular)
            return Warning;
        // One read, of at most the cap: a larger file is not read on.
        std::vector<std::uint8_t> Bytes;
        std::size_t Size = 0;
        std::uint64_t Length = 0;
        const auto Grow = [&](std::size_t& Capacity) {
            Bytes.resize(Capacity);
            return Bytes.data();
        };
        const SafeFile::TLoadStatus Status =
            Through
                ? SafeFile::LoadHeldHead(Held, MaxCopySize, SIZE_MAX, SIZE_MAX, Grow, Size, Length)
                : SafeFile::LoadWhole(FileName, MaxCopySize, Grow, Size);
        switch (Status) {
        case SafeFile::TLoadStatus::Ok: {
            HistoryStore::TAddOptions Options;
            if (!FSpareName.empty() && FSpareKey == HistoryNames::KeyPath(FileName))
                Options.Spare = FSpareName;
            // The save to come is about as large as the one there now.
            Options.SaveFile = FileName;
            Options.SaveSize = Size;
            return AddTo(Root, Kept, Warning, FileName, Bytes.data(), Size, false, Options);
        }
        case SafeFile::TLoadStatus::TooLarge:
            return JoinedWarnings(Warning, TooLargeWarning(FileName));
        default:
            return JoinedWarnings(Warning,
                                  "history: cannot read " + FileName + " to keep a copy of it");
        }
    } catch (const std::exception& Error) {
        return std::string("history: ") + Error.what();
    }
}

std::string THistory::KeepOnLoad(const std::string& FileName, const std::uint8_t* Data,
                                 std::size_t Size) {
    try {
        TPrivateFolder Root;
        std::string Warning;
        int Kept = 0;
        if (!OpenToKeep(Root, Kept, Warning))
            return Warning;
        if (Size > MaxCopySize)
            return JoinedWarnings(Warning, TooLargeWarning(FileName));
        // A write may follow: the copy must leave it its room too.
        HistoryStore::TAddOptions Options;
        Options.SaveFile = FileName;
        Options.SaveSize = Size;
        return AddTo(Root, Kept, Warning, FileName, Data, Size, true, Options);
    } catch (const std::exception& Error) {
        return std::string("history: ") + Error.what();
    }
}

std::string THistory::AddTo(TPrivateFolder& Root, int Kept, const std::string& Warning,
                            const std::string& FileName, const std::uint8_t* Data, std::size_t Size,
                            bool OnLoad, HistoryStore::TAddOptions Options) {
    TPrivateFolder Save;
    std::string Error;
    if (!OpenSave(FileName, Root, Save, true, Error))
        return JoinedWarnings(Warning, "history: " + Error + "; no copy kept");
    const TTime Now = this->Now();
    // The common case of a load, a version of today already kept, is told by
    // the folder's index alone: no listing of the folder.
    HistoryNames::TVersionName Newest;
    if (OnLoad && HistoryStore::Newest(Save, Newest) && Newest.Time <= Now &&
        HistoryNames::SameLocalDay(Newest.Time, Now))
        return Warning;
    return JoinedWarnings(Warning, HistoryStore::Add(Save, Data, Size, Now, OnLoad, Kept, Options));
}

THistory::TSpare::TSpare(THistory& History, const std::string& FileName, std::string Name)
    : FHistory(History) {
    FHistory.FSpareKey = HistoryNames::KeyPath(FileName);
    FHistory.FSpareName = std::move(Name);
}

THistory::TSpare::~TSpare() {
    FHistory.FSpareKey.clear();
    FHistory.FSpareName.clear();
}

std::string THistory::LetGo(const std::string& FileName) {
    try {
        TPrivateFolder Root, Save;
        std::string Warning, Error;
        int Kept = 0;
        if (!OpenToKeep(Root, Kept, Warning))
            return Warning;
        if (!OpenSave(FileName, Root, Save, false, Error))
            return Save.Missing ? Warning : JoinedWarnings(Warning, "history: " + Error);
        return JoinedWarnings(Warning, HistoryStore::Trim(Save, Now(), Kept));
    } catch (const std::exception& Error) {
        return std::string("history: ") + Error.what();
    }
}
