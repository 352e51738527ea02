#pragma once

#include <cstdlib>
#include <optional>
#include <string>

#include "temp_dir.h"

/// Points XDG_DATA_HOME at a new, empty folder for its lifetime and then gives
/// back the value it had, so that the history every load and write keeps is
/// never the user's: a test sees only the versions its own program kept.
/// Programs it starts inherit the folder.
class TDataFolder {
public:
    TDataFolder() : Folder("mired-data") {
        if (const char* Value = std::getenv("XDG_DATA_HOME"))
            Saved = Value;
        ::setenv("XDG_DATA_HOME", Folder.Path().c_str(), 1);
    }
    ~TDataFolder() {
        if (Saved)
            ::setenv("XDG_DATA_HOME", Saved->c_str(), 1);
        else
            ::unsetenv("XDG_DATA_HOME");
    }
    TDataFolder(const TDataFolder&) = delete;
    TDataFolder& operator=(const TDataFolder&) = delete;

    const std::string& Path() const { return Folder.Path(); }

private:
    std::optional<std::string> Saved;
    TTempDir Folder;
};
