#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <sys/stat.h>
#include <unistd.h>

/// A fresh folder under $TMPDIR (or /tmp), named by its real path so that it
/// matches what the system reports for it; removed with everything in it,
/// whatever permission bits a test left on its folders.
class TTempDir {
public:
    explicit TTempDir(const std::string& Prefix = "mired-test") {
        const char* Base = std::getenv("TMPDIR");
        std::string Template = std::string(Base != nullptr && *Base != '\0' ? Base : "/tmp") + "/" +
                               Prefix + "-XXXXXX";
        if (::mkdtemp(Template.data()) == nullptr)
            throw std::runtime_error("mkdtemp " + Template + " failed");
        char* Real = ::realpath(Template.c_str(), nullptr);
        FPath = Real != nullptr ? Real : Template;
        std::free(Real);
    }
    ~TTempDir() {
        std::error_code Ignored;
        for (auto It = std::filesystem::recursive_directory_iterator(FPath, Ignored);
             It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored)) {
            if (It->is_directory(Ignored) && !It->is_symlink(Ignored))
                ::chmod(It->path().c_str(), 0700);
        }
        ::chmod(FPath.c_str(), 0700);
        std::filesystem::remove_all(FPath, Ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const { return FPath; }
    std::string operator/(const std::string& Name) const { return FPath + "/" + Name; }

private:
    std::string FPath;
};
