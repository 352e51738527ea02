#include "shell/placement_store.h"

#include <QFileInfo>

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
