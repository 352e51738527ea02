#include "core/history.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>
#include <thread>

#ifdef _WIN32
// windows.h first: the other two rest on its definitions.
#include <windows.h>

#include <knownfolders.h>
#include <shlobj.h>
#else
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <unistd.h>
#endif

#include "components/safe_file.h"

namespace fs = std::filesystem;
using TTime = std::chrono::system_clock::time_point;

namespace {

// Names are UTF-8 in the core. On Windows a std::filesystem::path made from
// a narrow string reads it in the ANSI code page, so names cross into and
// out of std::filesystem (and the file streams) as UTF-8 explicitly.
fs::path PathOf(const std::string& Name) {
#ifdef _WIN32
    return fs::u8path(Name);
#else
    return fs::path(Name);
#endif
}

std::string NameOf(const fs::path& Path) {
#ifdef _WIN32
    return Path.u8string();
#else
    return Path.string();
#endif
}

} // namespace

namespace {

THistory* Installed = nullptr;

// FNV-1a, 64 bits: names files, it does not guard anything; equal contents
// are always compared byte for byte before a version is taken for another.
std::uint64_t Fnv1a(const std::uint8_t* Data, std::size_t Size) {
    std::uint64_t Hash = 0xcbf29ce484222325ull;
    for (std::size_t i = 0; i < Size; ++i) {
        Hash ^= Data[i];
        Hash *= 0x100000001b3ull;
    }
    return Hash;
}

std::string Hex16(std::uint64_t Value) {
    static const char Digits[] = "0123456789abcdef";
    std::string Text(16, '0');
    for (int i = 15; i >= 0; --i, Value >>= 4)
        Text[static_cast<std::size_t>(i)] = Digits[Value & 0xFu];
    return Text;
}

// Only what every file system takes in a name: the stem is for people
// looking into the folder, the hash tells saves apart.
std::string SafeStem(const std::string& Text) {
    std::string Stem;
    for (const char C : Text.substr(0, 40)) {
        const bool Plain = (C >= 'a' && C <= 'z') || (C >= 'A' && C <= 'Z') ||
                           (C >= '0' && C <= '9') || C == '-' || C == '_' || C == '.';
        Stem += Plain ? C : '_';
    }
    return Stem;
}

std::string ErrorText(const std::error_code& Error) {
    return Error.message();
}

// "20240501T101500.123456Z"
constexpr std::size_t TimeLength = 23;
constexpr std::size_t NameLength = TimeLength + 1 + 16 + 4;

std::string TimeName(TTime Time) {
    const auto Micros =
        std::chrono::duration_cast<std::chrono::microseconds>(Time.time_since_epoch()).count();
    auto Seconds = static_cast<std::time_t>(Micros / 1000000);
    long Fraction = static_cast<long>(Micros % 1000000);
    if (Fraction < 0) {
        Fraction += 1000000;
        --Seconds;
    }
    std::tm Parts{};
#ifdef _WIN32
    gmtime_s(&Parts, &Seconds);
#else
    gmtime_r(&Seconds, &Parts);
#endif
    char Text[40];
    std::snprintf(Text, sizeof Text, "%04d%02d%02dT%02d%02d%02d.%06ldZ", Parts.tm_year + 1900,
                  Parts.tm_mon + 1, Parts.tm_mday, Parts.tm_hour, Parts.tm_min, Parts.tm_sec,
                  Fraction);
    return Text;
}

bool ParseDigits(const std::string& Text, std::size_t At, std::size_t Count, int& Value) {
    Value = 0;
    for (std::size_t i = At; i < At + Count; ++i) {
        if (i >= Text.size() || Text[i] < '0' || Text[i] > '9')
            return false;
        Value = Value * 10 + (Text[i] - '0');
    }
    return true;
}

bool IsHex(const std::string& Text) {
    return std::all_of(Text.begin(), Text.end(),
                       [](char C) { return (C >= '0' && C <= '9') || (C >= 'a' && C <= 'f'); });
}

// A version's file name: its time and content hash; anything else in the
// folder (the lock, temporaries, a user's own files) is no version.
bool ParseVersionName(const std::string& Name, TTime& Time, std::string& Hash) {
    if (Name.size() != NameLength || Name[8] != 'T' || Name[15] != '.' ||
        Name[TimeLength - 1] != 'Z' || Name[TimeLength] != '-' ||
        Name.compare(NameLength - 4, 4, ".tvk") != 0)
        return false;
    int Year, Month, Day, Hour, Minute, Second, Micros;
    if (!ParseDigits(Name, 0, 4, Year) || !ParseDigits(Name, 4, 2, Month) ||
        !ParseDigits(Name, 6, 2, Day) || !ParseDigits(Name, 9, 2, Hour) ||
        !ParseDigits(Name, 11, 2, Minute) || !ParseDigits(Name, 13, 2, Second) ||
        !ParseDigits(Name, 16, 6, Micros))
        return false;
    Hash = Name.substr(TimeLength + 1, 16);
    if (!IsHex(Hash))
        return false;
    std::tm Parts{};
    Parts.tm_year = Year - 1900;
    Parts.tm_mon = Month - 1;
    Parts.tm_mday = Day;
    Parts.tm_hour = Hour;
    Parts.tm_min = Minute;
    Parts.tm_sec = Second;
#ifdef _WIN32
    const std::time_t Seconds = _mkgmtime(&Parts);
#else
    const std::time_t Seconds = timegm(&Parts);
#endif
    Time = std::chrono::system_clock::from_time_t(Seconds) + std::chrono::microseconds(Micros);
    return true;
}

struct TEntry {
    THistory::TVersion Version;
    std::string Hash;
};

// Newest first.
std::vector<TEntry> ReadEntries(const std::string& Folder) {
    std::vector<TEntry> Entries;
    std::error_code Error;
    for (fs::directory_iterator It(PathOf(Folder), Error), End; !Error && It != End;
         It.increment(Error)) {
        TEntry Entry;
        if (!ParseVersionName(NameOf(It->path().filename()), Entry.Version.Time, Entry.Hash))
            continue;
        std::error_code SizeError;
        if (!It->is_regular_file(SizeError))
            continue;
        Entry.Version.Path = NameOf(It->path());
        Entry.Version.Size = It->file_size(SizeError);
        Entries.push_back(std::move(Entry));
    }
    std::sort(Entries.begin(), Entries.end(), [](const TEntry& A, const TEntry& B) {
        return A.Version.Time != B.Version.Time ? A.Version.Time > B.Version.Time
                                                : A.Version.Path > B.Version.Path;
    });
    return Entries;
}

bool ReadWhole(const std::string& Path, std::vector<std::uint8_t>& Bytes) {
    std::ifstream In(PathOf(Path), std::ios::binary);
    if (!In)
        return false;
    Bytes.assign(std::istreambuf_iterator<char>(In), std::istreambuf_iterator<char>());
    return !In.bad();
}

bool SameBytes(const std::string& Path, const std::uint8_t* Data, std::size_t Size) {
    std::vector<std::uint8_t> Bytes;
    return ReadWhole(Path, Bytes) && Bytes.size() == Size &&
           (Size == 0 || std::memcmp(Bytes.data(), Data, Size) == 0);
}

std::tm LocalParts(TTime Time) {
    const std::time_t Seconds = std::chrono::system_clock::to_time_t(Time);
    std::tm Parts{};
#ifdef _WIN32
    localtime_s(&Parts, &Seconds);
#else
    localtime_r(&Seconds, &Parts);
#endif
    return Parts;
}

bool SameLocalDay(TTime A, TTime B) {
    const std::tm PartsA = LocalParts(A);
    const std::tm PartsB = LocalParts(B);
    return PartsA.tm_year == PartsB.tm_year && PartsA.tm_yday == PartsB.tm_yday;
}

// Two processes adding to one save's history take turns; one that cannot
// have its turn within a moment gives up with a warning rather than hold up
// the write it comes before.
class TFolderLock {
public:
    explicit TFolderLock(const std::string& FolderName) {
        const std::string Name = FolderName + "/.lock";
#ifdef _WIN32
        const int Length = MultiByteToWideChar(CP_UTF8, 0, Name.c_str(), -1, nullptr, 0);
        std::wstring Wide(static_cast<std::size_t>(Length > 0 ? Length : 1), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, Name.c_str(), -1, Wide.data(), Length);
        FHandle = CreateFileW(Wide.c_str(), GENERIC_READ | GENERIC_WRITE,
                              FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (FHandle == INVALID_HANDLE_VALUE)
            return;
        for (int Attempt = 0; Attempt < 200 && !FLocked; ++Attempt) {
            OVERLAPPED At{};
            FLocked = LockFileEx(FHandle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1,
                                 0, &At) != 0;
            if (!FLocked)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
#else
        FFd = SafeFile::RetryOnEintr(
            [&] { return ::open(Name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600); });
        if (FFd < 0)
            return;
        for (int Attempt = 0; Attempt < 200 && !FLocked; ++Attempt) {
            FLocked = ::flock(FFd, LOCK_EX | LOCK_NB) == 0;
            if (!FLocked)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
#endif
    }
    ~TFolderLock() {
#ifdef _WIN32
        if (FHandle != INVALID_HANDLE_VALUE)
            CloseHandle(FHandle);
#else
        if (FFd >= 0)
            ::close(FFd); // also ends the lock
#endif
    }
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    bool Locked() const {
        return FLocked;
    }

private:
#ifdef _WIN32
    HANDLE FHandle = INVALID_HANDLE_VALUE;
#else
    int FFd = -1;
#endif
    bool FLocked = false;
};

bool ParseCount(const std::string& Text, int& Value) {
    if (Text.empty() || Text.size() > 7)
        return false;
    return ParseDigits(Text, 0, Text.size(), Value);
}

#ifdef _WIN32
const char NoFolderReason[] = "neither LOCALAPPDATA nor the local application data folder is known";
#else
const char NoFolderReason[] = "neither XDG_DATA_HOME nor HOME is set";
#endif

std::string SettingsPath(const std::string& Folder) {
    return Folder + "/settings";
}

} // namespace

THistory::THistory(std::string Folder, TClock Clock)
    : FFolder(std::move(Folder)), FClock(std::move(Clock)) {}

std::string THistory::FolderFromEnvironment() {
#ifdef _WIN32
    // %LOCALAPPDATA% first, when it names an absolute folder, as XDG_DATA_HOME
    // on Linux: Windows sets it to the known folder below for every process,
    // so nothing changes for a user, and a program (a test, a portable setup)
    // can point the history elsewhere with the variable a Windows user knows,
    // without a setting of Mired's own. Unset or relative, the known folder.
    // Paths are UTF-8 in the core; both come wide from the system.
    const auto Narrow = [](const wchar_t* Wide) {
        std::string Text;
        const int Length = WideCharToMultiByte(CP_UTF8, 0, Wide, -1, nullptr, 0, nullptr, nullptr);
        if (Length > 1) {
            Text.resize(static_cast<std::size_t>(Length));
            WideCharToMultiByte(CP_UTF8, 0, Wide, -1, Text.data(), Length, nullptr, nullptr);
            Text.resize(static_cast<std::size_t>(Length - 1));
        }
        return Text;
    };
    std::string Base;
    // The process's own environment, which children inherit and _putenv
    // changes too.
    std::wstring Local(32768, L'\0');
    const DWORD Length =
        GetEnvironmentVariableW(L"LOCALAPPDATA", Local.data(), static_cast<DWORD>(Local.size()));
    if (Length > 0 && Length < Local.size()) {
        Local.resize(Length);
        if (fs::path(Local).is_absolute())
            Base = Narrow(Local.c_str());
    }
    if (Base.empty()) {
        PWSTR Wide = nullptr;
        if (SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &Wide) == S_OK && Wide)
            Base = Narrow(Wide);
        CoTaskMemFree(Wide);
    }
    if (Base.empty())
        return {};
    return Base + "\\QEV\\MIRED_E\\history";
#else
    // A relative XDG_DATA_HOME is to be ignored, as the base directory rules
    // say; HOME, else the password database, gives the default.
    const char* Data = std::getenv("XDG_DATA_HOME");
    if (Data != nullptr && Data[0] == '/')
        return std::string(Data) + "/QEV/MIRED_E/history";
    std::string Home;
    if (const char* Env = std::getenv("HOME"); Env != nullptr && Env[0] == '/') {
        Home = Env;
    } else if (const passwd* Entry = ::getpwuid(::getuid()); Entry && Entry->pw_dir) {
        Home = Entry->pw_dir;
    }
    if (Home.empty())
        return {};
    return Home + "/.local/share/QEV/MIRED_E/history";
#endif
}

THistory& THistory::Current() {
    static THistory FromEnvironment;
    return Installed ? *Installed : FromEnvironment;
}

THistory* THistory::Install(THistory* History) {
    THistory* Previous = Installed;
    Installed = History;
    return Previous;
}

TTime THistory::Now() const {
    return FClock ? FClock() : std::chrono::system_clock::now();
}

std::string HistoryKeyPath(const std::string& FileName) {
    std::error_code Error;
    fs::path Path = fs::absolute(PathOf(FileName), Error);
    if (Error)
        return FileName;
    const fs::path Canonical = fs::weakly_canonical(Path, Error);
    return NameOf(Error ? Path.lexically_normal() : Canonical);
}

std::string THistory::SaveFolder(const std::string& FileName) const {
    const std::string Key = HistoryKeyPath(FileName);
    const fs::path Path = PathOf(Key);
    const std::string Stem =
        SafeStem(NameOf(Path.parent_path().filename())) + "_" + SafeStem(NameOf(Path.stem()));
    const auto* Bytes = reinterpret_cast<const std::uint8_t*>(Key.data());
    const std::string Base = FFolder.empty() ? FolderFromEnvironment() : FFolder;
    return Base + "/" + Stem + "-" + Hex16(Fnv1a(Bytes, Key.size()));
}

int THistory::Keep(std::string* Warning) const {
    const std::string Base = FFolder.empty() ? FolderFromEnvironment() : FFolder;
    if (const char* Env = std::getenv(KeepVariable); Env != nullptr && *Env != '\0') {
        int Value = 0;
        if (ParseCount(Env, Value))
            return Value;
        if (Warning)
            *Warning = std::string(KeepVariable) + "='" + Env +
                       "' is not a number of versions; it is ignored";
    }
    std::ifstream In(PathOf(SettingsPath(Base)));
    for (std::string Line; std::getline(In, Line);) {
        int Value = 0;
        if (Line.rfind("keep=", 0) == 0 && ParseCount(Line.substr(5), Value))
            return Value;
    }
    return DefaultKeep;
}

std::string THistory::SetKeep(int Keep) {
    const std::string Base = FFolder.empty() ? FolderFromEnvironment() : FFolder;
    if (Base.empty())
        return std::string("no folder for the history: ") + NoFolderReason;
    std::error_code Error;
    fs::create_directories(PathOf(Base), Error);
    if (Error)
        return "cannot create " + Base + ": " + ErrorText(Error);
    const std::string Text = "keep=" + std::to_string(Keep) + "\n";
    if (SafeFile::ReplaceWithBytes(SettingsPath(Base),
                                   reinterpret_cast<const std::uint8_t*>(Text.data()),
                                   Text.size()) != SafeFile::TStatus::Ok)
        return "cannot write " + SettingsPath(Base);
    return {};
}

std::vector<THistory::TVersion> THistory::Versions(const std::string& FileName) const {
    std::vector<TVersion> Versions;
    for (TEntry& Entry : ReadEntries(SaveFolder(FileName)))
        Versions.push_back(std::move(Entry.Version));
    return Versions;
}

std::string THistory::KeepBeforeWrite(const std::string& FileName) {
    try {
        // Nothing there, or no file (a folder in the save's place): nothing
        // to keep, and the write reports what it finds itself.
        std::error_code Error;
        if (!fs::is_regular_file(PathOf(FileName), Error))
            return {};
        std::vector<std::uint8_t> Bytes;
        if (!ReadWhole(FileName, Bytes))
            return "history: cannot read " + FileName + " to keep a copy of it";
        return Add(FileName, Bytes.data(), Bytes.size(), false);
    } catch (const std::exception& Error) {
        return std::string("history: ") + Error.what();
    }
}

std::string THistory::KeepOnLoad(const std::string& FileName, const std::uint8_t* Data,
                                 std::size_t Size) {
    try {
        return Add(FileName, Data, Size, true);
    } catch (const std::exception& Error) {
        return std::string("history: ") + Error.what();
    }
}

std::string THistory::Add(const std::string& FileName, const std::uint8_t* Data, std::size_t Size,
                          bool OnLoad) {
    std::string Warning;
    const int Kept = Keep(&Warning);
    if (!Warning.empty())
        Warning = "history: " + Warning;
    if (Kept == 0)
        return Warning;
    const auto Join = [&Warning](const std::string& More) {
        return Warning.empty() ? More : Warning + "\n" + More;
    };
    if ((FFolder.empty() ? FolderFromEnvironment() : FFolder).empty())
        return Join(std::string("history: no folder for it: ") + NoFolderReason);
    const std::string Folder = SaveFolder(FileName);
    std::error_code Error;
    const bool Created = fs::create_directories(PathOf(Folder), Error);
    if (Error)
        return Join("history: cannot create " + Folder + ": " + ErrorText(Error));
    // Copies of the user's saves are for the user alone, whatever the umask.
    if (Created)
        fs::permissions(PathOf(Folder), fs::perms::owner_all, Error);
    const TFolderLock Lock(Folder);
    if (!Lock.Locked())
        return Join("history: " + Folder + " is locked by another program; no copy kept");

    const TTime Now = this->Now();
    std::vector<TEntry> Entries = ReadEntries(Folder);
    if (OnLoad && !Entries.empty() && SameLocalDay(Entries.front().Version.Time, Now))
        return Warning;
    // Names sort as the versions came, even when the clock stands still or
    // steps back.
    TTime Time = Now;
    if (!Entries.empty() && Time <= Entries.front().Version.Time)
        Time = Entries.front().Version.Time + std::chrono::microseconds(1);
    const std::string Hash = Hex16(Fnv1a(Data, Size));
    const std::string Target = Folder + "/" + TimeName(Time) + "-" + Hash + ".tvk";

    const auto Same = std::find_if(Entries.begin(), Entries.end(), [&](const TEntry& Entry) {
        return Entry.Hash == Hash && Entry.Version.Size == Size &&
               SameBytes(Entry.Version.Path, Data, Size);
    });
    if (Same != Entries.end()) {
        // Seen again: the one copy takes the new time, so that the keep rules
        // count it as young as it is.
        fs::rename(PathOf(Same->Version.Path), PathOf(Target), Error);
        if (Error)
            return Join("history: cannot rename " + Same->Version.Path + ": " + ErrorText(Error));
        Same->Version.Path = Target;
        Same->Version.Time = Time;
    } else {
        const SafeFile::TStatus Status = SafeFile::ReplaceWithBytes(Target, Data, Size);
        if (Status != SafeFile::TStatus::Ok)
            return Join("history: cannot keep a copy in " + Folder +
                        (Status == SafeFile::TStatus::WriteError
                             ? " (the disk is full or failed)"
                             : " (the folder may not be written)"));
        Entries.push_back({{Target, Time, Size}, Hash});
    }
    if (OnLoad)
        return Warning;

    std::sort(Entries.begin(), Entries.end(),
              [](const TEntry& A, const TEntry& B) { return A.Version.Time > B.Version.Time; });
    for (std::size_t i = static_cast<std::size_t>(Kept); i < Entries.size(); ++i) {
        if (Now - Entries[i].Version.Time < KeepAge)
            continue;
        std::error_code Ignored;
        fs::remove(PathOf(Entries[i].Version.Path), Ignored);
    }
    return Warning;
}

std::string LocalTimeText(TTime Time) {
    const std::tm Parts = LocalParts(Time);
    char Text[32];
    std::strftime(Text, sizeof Text, "%Y-%m-%d %H:%M:%S", &Parts);
    return Text;
}
