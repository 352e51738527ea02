#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "temp_dir.h"

/// Points XDG_DATA_HOME at a new, empty folder for its lifetime and then gives
/// back the value it had, so that the history every load and write keeps is
/// never the user's: a test sees only the versions its own program kept.
/// Programs it starts inherit the folder.
/// (On Windows the history lives in the user's local application data,
/// which this does not move.)
class TDataFolder {
public:
    TDataFolder() : Folder("mired-data") {
        if (const char* Value = std::getenv("XDG_DATA_HOME"))
            Saved = Value;
        Set(Folder.Path().c_str());
    }
    ~TDataFolder() { Set(Saved ? Saved->c_str() : nullptr); }
    TDataFolder(const TDataFolder&) = delete;
    TDataFolder& operator=(const TDataFolder&) = delete;

    const std::string& Path() const { return Folder.Path(); }

private:
    static void Set(const char* Value) {
#ifdef _WIN32
        ::_putenv_s("XDG_DATA_HOME", Value ? Value : "");
#else
        if (Value)
            ::setenv("XDG_DATA_HOME", Value, 1);
        else
            ::unsetenv("XDG_DATA_HOME");
#endif
    }

    std::optional<std::string> Saved;
    TTempDir Folder;
};
