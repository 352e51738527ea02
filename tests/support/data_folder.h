#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "temp_dir.h"

/// The variable that names the folder the history lives under: XDG_DATA_HOME,
/// on Windows LOCALAPPDATA.
#ifdef _WIN32
inline constexpr char DataFolderVariable[] = "LOCALAPPDATA";
#else
inline constexpr char DataFolderVariable[] = "XDG_DATA_HOME";
#endif

/// Sets the environment variable Name to Value (null: removes it), in this
/// process and for the programs it starts.
inline void SetEnvironment(const char* Name, const char* Value) {
#ifdef _WIN32
    // An empty value removes the variable on Windows.
    ::_putenv_s(Name, Value ? Value : "");
#else
    if (Value)
        ::setenv(Name, Value, 1);
    else
        ::unsetenv(Name);
#endif
}

/// Points DataFolderVariable at a new, empty folder for its lifetime and then
/// gives back the value it had, so that the history every load and write
/// keeps is never the user's: a test sees only the versions its own program
/// kept. Programs it starts inherit the folder.
class TDataFolder {
public:
    TDataFolder() : Folder("mired-data") {
        if (const char* Value = std::getenv(DataFolderVariable))
            Saved = Value;
        SetEnvironment(DataFolderVariable, Folder.Path().c_str());
    }
    ~TDataFolder() { SetEnvironment(DataFolderVariable, Saved ? Saved->c_str() : nullptr); }
    TDataFolder(const TDataFolder&) = delete;
    TDataFolder& operator=(const TDataFolder&) = delete;

    const std::string& Path() const { return Folder.Path(); }

private:
    std::optional<std::string> Saved;
    TTempDir Folder;
};
