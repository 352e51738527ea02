// The placement store where there is no registry: one INI file per user,
// through QSettings, each value a decimal number or a text. Windows keeps the
// registry instead (placement_store_win.cpp).

#include "shell/placement_store.h"

#include <limits>

#include <QDir>
#include <QSettings>

struct PlacementStore::TBacking {
    QSettings Settings{PlacementStore::FileName(), QSettings::IniFormat};
    QString Group; // the open key, "/"-separated for QSettings
    bool Open = false;
};

PlacementStore::PlacementStore() : Backing(std::make_unique<TBacking>()) {
    // Only a whole new file may replace the old one, never a half-written one.
    Backing->Settings.setAtomicSyncRequired(true);
}

PlacementStore::~PlacementStore() = default;

QString PlacementStore::FileName() {
    // Per user: there is no machine-wide store every user may write here.
    QString Base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (Base.isEmpty() || !QDir::isAbsolutePath(Base))
        Base = QDir::homePath() + QStringLiteral("/.config");
    return Base + QStringLiteral("/QEV/MIRED_E.ini");
}

bool PlacementStore::OpenKey(const QString& Key, bool CanCreate) {
    CloseKey();
    QString Group = Key;
    Group.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!CanCreate) {
        QSettings& Settings = Backing->Settings;
        Settings.beginGroup(Group);
        const bool Exists = !Settings.childKeys().isEmpty() || !Settings.childGroups().isEmpty();
        Settings.endGroup();
        if (!Exists)
            return false;
    }
    Backing->Group = Group;
    Backing->Open = true;
    return true;
}

std::int32_t PlacementStore::ReadInteger(const QString& Name) {
    if (!Backing->Open)
        throw ERegistryException::Unreadable(Name);
    const QVariant Value = Backing->Settings.value(Backing->Group + QLatin1Char('/') + Name);
    // Only a plain decimal number is an integer value; a list, a typed
    // "@Variant" or any other text is a value of another kind.
    if (Value.userType() != QMetaType::QString)
        throw ERegistryException::Unreadable(Name);
    const QString Text = Value.toString();
    if (Text.isEmpty())
        throw ERegistryException::Unreadable(Name);
    for (qsizetype I = 0; I < Text.size(); ++I) {
        const QChar C = Text[I];
        if (!(C >= QLatin1Char('0') && C <= QLatin1Char('9')) &&
            !(I == 0 && C == QLatin1Char('-') && Text.size() > 1))
            throw ERegistryException::Unreadable(Name);
    }
    bool Ok = false;
    const qlonglong Number = Text.toLongLong(&Ok);
    if (!Ok || Number < std::numeric_limits<std::int32_t>::min() ||
        Number > std::numeric_limits<std::int32_t>::max())
        throw ERegistryException::Unreadable(Name);
    return static_cast<std::int32_t>(Number);
}

void PlacementStore::WriteInteger(const QString& Name, std::int32_t Value) {
    if (!Backing->Open)
        throw ERegistryException::WriteFailed(Name);
    QSettings& Settings = Backing->Settings;
    Settings.setValue(Backing->Group + QLatin1Char('/') + Name, QString::number(Value));
    // The write is known to have failed only once it has been put on disk.
    Settings.sync();
    if (Settings.status() != QSettings::NoError)
        throw ERegistryException::WriteFailed(Name);
}

QString PlacementStore::ReadString(const QString& Name) {
    if (!Backing->Open)
        throw ERegistryException::Unreadable(Name);
    const QVariant Value = Backing->Settings.value(Backing->Group + QLatin1Char('/') + Name);
    if (Value.userType() != QMetaType::QString)
        throw ERegistryException::Unreadable(Name);
    return Value.toString();
}

void PlacementStore::WriteString(const QString& Name, const QString& Value) {
    if (!Backing->Open)
        throw ERegistryException::WriteFailed(Name);
    QSettings& Settings = Backing->Settings;
    Settings.setValue(Backing->Group + QLatin1Char('/') + Name, Value);
    Settings.sync();
    if (Settings.status() != QSettings::NoError)
        throw ERegistryException::WriteFailed(Name);
}

void PlacementStore::CloseKey() {
    Backing->Group.clear();
    Backing->Open = false;
}
