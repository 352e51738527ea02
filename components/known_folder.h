#pragma once

#include <string>

/// Where the user's own data lives, as the system says: the base of every
/// per-user folder of Mired's (the history).
namespace KnownFolder {

/// The user's folder for programs' data: on POSIX $XDG_DATA_HOME when it is an
/// absolute path (a relative one is ignored, as the base directory rules say),
/// else $HOME/.local/share, HOME taken from the environment when absolute,
/// else from the password database; on Windows %LOCALAPPDATA% when it is an
/// absolute path, else the known folder Local AppData. The folder need not
/// exist. Empty when none can be found; Reason (optional) then says why.
/// UTF-8 on Windows.
std::string UserDataFolder(std::string* Reason = nullptr);

/// The data folder of a portable copy: on Windows, when a file
/// "portable.txt" lies beside the running program, the folder "data" beside
/// it (UTF-8), which then takes the place of the user's folder for programs'
/// data and of the registry, so that settings and history travel with the
/// copy. Empty otherwise, and always elsewhere.
std::string PortableFolder();

/// Folder and Name joined with the system's separator ('/'; '\' on Windows).
std::string Join(const std::string& Folder, const std::string& Name);

} // namespace KnownFolder
