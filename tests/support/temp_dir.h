#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#ifdef _WIN32
#include <process.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

/// A fresh folder under $TMPDIR (or /tmp), named by its real path so that it
/// matches what the system reports for it; removed with everything in it,
/// whatever permission bits a test left on its folders. On Windows under the
/// user's temporary folder, its name in UTF-8 (as every name the components
/// take), a read-only attribute left on a file no obstacle to the removal.
class TTempDir {
public:
#ifdef _WIN32
    explicit TTempDir(const std::string& Prefix = "mired-test") {
        static int Count = 0;
        for (;;) {
            const std::filesystem::path Candidate =
                std::filesystem::temp_directory_path() /
                (Prefix + "-" + std::to_string(::_getpid()) + "-" + std::to_string(++Count));
            if (std::filesystem::create_directory(Candidate)) {
                FPath = Candidate.u8string();
                return;
            }
        }
    }
    ~TTempDir() {
        std::error_code Ignored;
        const std::filesystem::path Root = std::filesystem::u8path(FPath);
        for (auto It = std::filesystem::recursive_directory_iterator(Root, Ignored);
             It != std::filesystem::recursive_directory_iterator(); It.increment(Ignored))
            std::filesystem::permissions(It->path(), std::filesystem::perms::owner_write,
                                         std::filesystem::perm_options::add, Ignored);
        std::filesystem::remove_all(Root, Ignored);
    }
    std::string operator/(const std::string& Name) const {
        return FPath + "\\" + Name;
    }
#else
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
    std::string operator/(const std::string& Name) const {
        return FPath + "/" + Name;
    }
#endif
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    const std::string& Path() const {
        return FPath;
    }

private:
    std::string FPath;
};
