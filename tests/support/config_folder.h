#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#ifdef _WIN32

/// Points HKEY_CURRENT_USER, for this process and its lifetime, at a new,
/// empty key (RegOverridePredefKey), so that window placements are never the
/// user's and a test sees only those it stored itself; then deletes that key
/// and gives back the root that was in force (the real one, or the key of an
/// enclosing TConfigFolder).
class TConfigFolder {
public:
    TConfigFolder();
    ~TConfigFolder();
    TConfigFolder(const TConfigFolder&) = delete;
    TConfigFolder& operator=(const TConfigFolder&) = delete;

    bool IsValid() const { return FValid; }
    /// The key that stands for HKEY_CURRENT_USER, below the real one.
    QString Path() const { return FPath; }

private:
    bool FValid = false;
    QString FPath;
    void* FKey = nullptr;      // its HKEY
    void* FPrevious = nullptr; // the HKEY in force before, null for the real root
};

#else

/// Points XDG_CONFIG_HOME at a new, empty folder for its lifetime and then
/// gives back the value it had, so that window placements are never the
/// user's and a test sees only those it stored itself.
class TConfigFolder {
public:
    TConfigFolder() { qputenv("XDG_CONFIG_HOME", Folder.path().toLocal8Bit()); }
    ~TConfigFolder() { qputenv("XDG_CONFIG_HOME", Saved); }
    TConfigFolder(const TConfigFolder&) = delete;
    TConfigFolder& operator=(const TConfigFolder&) = delete;

    bool IsValid() const { return Folder.isValid(); }
    QString Path() const { return Folder.path(); }

private:
    const QByteArray Saved = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir Folder;
};

#endif
