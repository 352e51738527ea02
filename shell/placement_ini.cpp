// The placements in an INI file (placement_ini.h).

#include "shell/placement_ini.h"

#include <limits>

#include "shell/placement_store.h"

TIniPlacements::TIniPlacements(const QString& FileName)
    : FSettings(FileName, QSettings::IniFormat) {
    // Only a whole new file may replace the old one, never a half-written one.
    FSettings.setAtomicSyncRequired(true);
}

bool TIniPlacements::OpenKey(const QString& Key, bool CanCreate) {
    CloseKey();
    QString Path = Key;
    Path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    if (!CanCreate) {
        FSettings.beginGroup(Path);
        const bool Exists = !FSettings.childKeys().isEmpty() || !FSettings.childGroups().isEmpty();
        FSettings.endGroup();
        if (!Exists)
            return false;
    }
    FGroup = Path;
    FOpen = true;
    return true;
}

std::int32_t TIniPlacements::ReadInteger(const QString& Name) {
    if (!FOpen)
        throw ERegistryException::Unreadable(Name);
    const QVariant Value = FSettings.value(FGroup + QLatin1Char('/') + Name);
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

void TIniPlacements::WriteInteger(const QString& Name, std::int32_t Value) {
    if (!FOpen)
        throw ERegistryException::WriteFailed(Name);
    FSettings.setValue(FGroup + QLatin1Char('/') + Name, QString::number(Value));
    // The write is known to have failed only once it has been put on disk.
    FSettings.sync();
    if (FSettings.status() != QSettings::NoError)
        throw ERegistryException::WriteFailed(Name);
}

QString TIniPlacements::ReadString(const QString& Name) {
    if (!FOpen)
        throw ERegistryException::Unreadable(Name);
    const QVariant Value = FSettings.value(FGroup + QLatin1Char('/') + Name);
    if (Value.userType() != QMetaType::QString)
        throw ERegistryException::Unreadable(Name);
    return Value.toString();
}

void TIniPlacements::WriteString(const QString& Name, const QString& Value) {
    if (!FOpen)
        throw ERegistryException::WriteFailed(Name);
    FSettings.setValue(FGroup + QLatin1Char('/') + Name, Value);
    FSettings.sync();
    if (FSettings.status() != QSettings::NoError)
        throw ERegistryException::WriteFailed(Name);
}

void TIniPlacements::CloseKey() {
    FGroup.clear();
    FOpen = false;
}
