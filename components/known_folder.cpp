#include "components/known_folder.h"

#include <cstdlib>

#include <pwd.h>
#include <unistd.h>

namespace KnownFolder {

std::string UserDataFolder(std::string* Reason) {
    const char* Data = std::getenv("XDG_DATA_HOME");
    if (Data != nullptr && Data[0] == '/')
        return Data;
    std::string Home;
    if (const char* Env = std::getenv("HOME"); Env != nullptr && Env[0] == '/') {
        Home = Env;
    } else if (const passwd* Entry = ::getpwuid(::getuid());
               Entry && Entry->pw_dir && Entry->pw_dir[0] == '/') {
        Home = Entry->pw_dir;
    }
    if (Home.empty()) {
        if (Reason)
            *Reason = "neither XDG_DATA_HOME nor HOME is set";
        return {};
    }
    return Home + "/.local/share";
}

std::string Join(const std::string& Folder, const std::string& Name) {
    // An empty Folder gives "/" + Name, a path from the root, so test UserDataFolder's result for
    // empty first.
    if (!Folder.empty() && Folder.back() == '/')
        return Folder + Name;
    return Folder + "/" + Name;
}

std::string PortableFolder() {
    return {};
}

} // namespace KnownFolder
