// The placement store where there is no registry: one INI file per user
// (placement_ini.h). Windows keeps the registry instead
// (placement_store_win.cpp).

#include "shell/placement_store.h"

#include <QDir>

#include "shell/placement_ini.h"

struct PlacementStore::TBacking {
    TIniPlacements Ini{PlacementStore::FileName()};
};

PlacementStore::PlacementStore() : Backing(std::make_unique<TBacking>()) {}

PlacementStore::~PlacementStore() = default;

QString PlacementStore::FileName() {
    // Per user: there is no machine-wide store every user may write here.
    QString Base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Base.isEmpty() || !QDir::isAbsolutePath(Base))
        Base = QDir::homePath() + QStringLiteral("/.config");
    return Base + QStringLiteral("/QEV/MIRED_E.ini");
}

bool PlacementStore::OpenKey(const QString& Key, bool CanCreate) {
    return Backing->Ini.OpenKey(Key, CanCreate);
}

std::int32_t PlacementStore::ReadInteger(const QString& Name) {
    return Backing->Ini.ReadInteger(Name);
}

void PlacementStore::WriteInteger(const QString& Name, std::int32_t Value) {
    Backing->Ini.WriteInteger(Name, Value);
}

QString PlacementStore::ReadString(const QString& Name) {
    return Backing->Ini.ReadString(Name);
}

void PlacementStore::WriteString(const QString& Name, const QString& Value) {
    Backing->Ini.WriteString(Name, Value);
}

void PlacementStore::CloseKey() {
    Backing->Ini.CloseKey();
}
