#pragma once

#include <QByteArray>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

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
