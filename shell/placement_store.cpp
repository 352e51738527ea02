#include "shell/placement_store.h"

#include <limits>

#include <QDir>
#include <QFileInfo>
#include <QSettings>

#include "platform/events.h"
#include "platform/forms.h"

QString PlacementKeyPath(const QString& Key) {
    return QStringLiteral("SOFTWARE\\QEV\\MIRED_E\\") + Key;
}

ERegistryException ERegistryException::Unreadable(const QString& Name) {
    return ERegistryException(
        (QStringLiteral("'") + Name + QStringLiteral("' を読み込めません")).toStdString());
}

ERegistryException ERegistryException::WriteFailed(const QString& Name) {
    return ERegistryException(
        (QStringLiteral("'") + Name + QStringLiteral("' の設定に失敗しました")).toStdString());
}

void RestorePlacement(TForm* Form, const QString& Key) {
    PlacementStore Store;
    Store.OpenKey(PlacementKeyPath(Key), false);
    // Each value is applied as soon as it has been read; the first one that
    // cannot be read ends the restore without a word, keeping what was applied.
    try {
        Form->SetTop(Store.ReadInteger(QStringLiteral("Top")));
        Form->SetLeft(Store.ReadInteger(QStringLiteral("Left")));
        Form->SetWidth(Store.ReadInteger(QStringLiteral("Width")));
        Form->SetHeight(Store.ReadInteger(QStringLiteral("Height")));
        Form->SetPosition(poDesigned);
    } catch (...) {
    }
    Store.CloseKey();
}

void StorePlacement(TForm* FormReference, const QString& Key) {
    // A store that cannot be written is reported here, through the default
    // error report, and goes no further: the close goes on, since a window
    // whose placement cannot be kept must still be closable.
    Guarded([&] {
        PlacementStore Store;
        Store.OpenKey(PlacementKeyPath(Key), true);
        Store.WriteInteger(QStringLiteral("Top"), FormReference->Top());
        Store.WriteInteger(QStringLiteral("Left"), FormReference->Left());
        Store.WriteInteger(QStringLiteral("Width"), FormReference->Width());
        Store.WriteInteger(QStringLiteral("Height"), FormReference->Height());
        Store.CloseKey();
    });
}

namespace {

const QString OpenDialogKey = QStringLiteral("OpenDialog");
const QString FolderValue = QStringLiteral("Folder");

} // namespace

QString RestoreOpenFolder() {
    PlacementStore Store;
    if (!Store.OpenKey(PlacementKeyPath(OpenDialogKey), false))
        return QString();
    try {
        const QString Folder = Store.ReadString(FolderValue);
        return !Folder.isEmpty() && QFileInfo(Folder).isDir() ? Folder : QString();
    } catch (const ERegistryException&) {
        return QString();
    }
}

void StoreOpenFolder(const QString& Folder) {
    try {
        PlacementStore Store;
        Store.OpenKey(PlacementKeyPath(OpenDialogKey), true);
        Store.WriteString(FolderValue, Folder);
    } catch (const ERegistryException&) {
    }
}

#ifndef _WIN32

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

#endif
