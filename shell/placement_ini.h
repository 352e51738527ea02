#pragma once

#include <cstdint>

#include <QSettings>
#include <QString>

/// The placements in an INI file, through QSettings, each value a decimal
/// number or a text: the store where there is no registry, and on Windows
/// the store of a portable copy (KnownFolder::PortableFolder). The methods
/// are PlacementStore's, with its rules and exceptions.
class TIniPlacements {
public:
    explicit TIniPlacements(const QString& FileName);

    bool OpenKey(const QString& Key, bool CanCreate);
    std::int32_t ReadInteger(const QString& Name);
    void WriteInteger(const QString& Name, std::int32_t Value);
    QString ReadString(const QString& Name);
    void WriteString(const QString& Name, const QString& Value);
    void CloseKey();

private:
    QSettings FSettings;
    QString FGroup; // the open key, "/"-separated for QSettings
    bool FOpen = false;
};
