// The placement store on Windows: the registry, each value a REG_DWORD, as
// the program has always kept it, but under HKEY_CURRENT_USER. A program
// without administrator rights may not write HKEY_LOCAL_MACHINE on current
// Windows (every close would report a failed write), and placements are the
// user's own, as the per-user file elsewhere is. A portable copy (a
// portable.txt beside the program) keeps them in an INI file in its data
// folder instead, so that they travel with it. Built on Windows only, and
// on the components' registry key: no system call of its own.

#include "shell/placement_store.h"

#include <optional>

#include "components/known_folder.h"
#include "components/registry.h"
#include "shell/placement_ini.h"

struct PlacementStore::TBacking {
    TRegistryKey Key;
    std::optional<TIniPlacements> Ini;
};

PlacementStore::PlacementStore() : Backing(std::make_unique<TBacking>()) {
    const QString File = FileName();
    if (!File.isEmpty())
        Backing->Ini.emplace(File);
}

PlacementStore::~PlacementStore() {
    CloseKey();
}

QString PlacementStore::FileName() {
    const std::string Portable = KnownFolder::PortableFolder();
    if (Portable.empty())
        return QString();
    return QString::fromStdString(KnownFolder::Join(Portable, "QEV\\MIRED_E.ini"));
}

bool PlacementStore::OpenKey(const QString& Key, bool CanCreate) {
    if (Backing->Ini)
        return Backing->Ini->OpenKey(Key, CanCreate);
    // A restore only reads (CanCreate false), and is then not refused
    // where reading is allowed.
    return Backing->Key.Open(Key.toStdString(), CanCreate);
}

std::int32_t PlacementStore::ReadInteger(const QString& Name) {
    if (Backing->Ini)
        return Backing->Ini->ReadInteger(Name);
    std::uint32_t Value = 0;
    if (!Backing->Key.ReadDword(Name.toStdString(), Value))
        throw ERegistryException::Unreadable(Name);
    return static_cast<std::int32_t>(Value);
}

void PlacementStore::WriteInteger(const QString& Name, std::int32_t Value) {
    if (Backing->Ini)
        return Backing->Ini->WriteInteger(Name, Value);
    if (!Backing->Key.WriteDword(Name.toStdString(), static_cast<std::uint32_t>(Value)))
        throw ERegistryException::WriteFailed(Name);
}

QString PlacementStore::ReadString(const QString& Name) {
    if (Backing->Ini)
        return Backing->Ini->ReadString(Name);
    std::string Value;
    if (!Backing->Key.ReadText(Name.toStdString(), Value))
        throw ERegistryException::Unreadable(Name);
    return QString::fromStdString(Value);
}

void PlacementStore::WriteString(const QString& Name, const QString& Value) {
    if (Backing->Ini)
        return Backing->Ini->WriteString(Name, Value);
    if (!Backing->Key.WriteText(Name.toStdString(), Value.toStdString()))
        throw ERegistryException::WriteFailed(Name);
}

void PlacementStore::CloseKey() {
    if (Backing->Ini)
        return Backing->Ini->CloseKey();
    Backing->Key.Close();
}
