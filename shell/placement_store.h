#pragma once

#include <cstdint>
#include <memory>

#include <QString>

#include "core/exception.h"

class TForm;

/// A failed read or write of the placement store; the message names the value.
class ERegistryException : public Exception {
public:
    using Exception::Exception;
    /// "'<Name>' を読み込めません" (a restore ends on it without a word).
    static ERegistryException Unreadable(const QString& Name);
    /// "'<Name>' の設定に失敗しました", the text the user sees.
    static ERegistryException WriteFailed(const QString& Name);
};

/// The store of window placements: a two-level namespace of key paths
/// ("SOFTWARE\QEV\MIRED_E\UNIT1") holding named signed 32-bit integers.
///
/// On Windows it is the registry under HKEY_CURRENT_USER (REG_DWORD values;
/// a restore opens the key for reading only). Elsewhere it is
/// one INI file per user, PlacementStore::FileName():
/// "$XDG_CONFIG_HOME/QEV/MIRED_E.ini" (or "~/.config/QEV/MIRED_E.ini" when
/// XDG_CONFIG_HOME is unset, empty or not absolute), written through QSettings,
/// which replaces the file whole (a temporary file renamed over it). A key path
/// keeps its backslashes as the INI's key separators, so "UNIT1"'s "Top"
/// is "QEV\MIRED_E\UNIT1\Top" in the section [SOFTWARE], a decimal number.
///
/// A store object lives for one restore or store; nothing is cached.
class PlacementStore {
public:
    PlacementStore();
    ~PlacementStore();
    PlacementStore(const PlacementStore&) = delete;
    PlacementStore& operator=(const PlacementStore&) = delete;

    /// Opens Key (a path relative to the root, no leading backslash). With
    /// CanCreate clear only an existing key (one holding a value) opens; with it
    /// set the key is opened and comes into being at its first write. Returns
    /// whether a key is now open; on failure none is. Never throws.
    bool OpenKey(const QString& Key, bool CanCreate);

    /// The value Name of the open key. Throws ERegistryException when no key is
    /// open, the value is missing, or it is not a signed 32-bit integer (in the
    /// file: anything but a decimal integer from −2147483648 to 2147483647,
    /// e.g. text or a 64-bit number).
    std::int32_t ReadInteger(const QString& Name);

    /// Writes Value as Name into the open key, replacing any value of that name,
    /// and puts it on disk at once. Throws ERegistryException
    /// "'<Name>' の設定に失敗しました" when no key is open or the store cannot be
    /// written (its folder cannot be created, the file cannot be replaced).
    void WriteInteger(const QString& Name, std::int32_t Value);

    /// The text value Name of the open key (REG_SZ; in the file any value
    /// that is one line of text). Throws ERegistryException when no key is
    /// open or the value is missing or of another kind.
    QString ReadString(const QString& Name);

    /// Writes Value as the text Name into the open key and puts it on disk at
    /// once; throws as WriteInteger does.
    void WriteString(const QString& Name, const QString& Value);

    /// Closes the open key, if any.
    void CloseKey();

    /// The file of the non-Windows store (empty on Windows).
    static QString FileName();

private:
    struct TBacking;
    std::unique_ptr<TBacking> Backing;
};

/// "SOFTWARE\QEV\MIRED_E\" followed by Key.
QString PlacementKeyPath(const QString& Key);

/// From a window's FormCreate: reads "Top", "Left", "Width", "Height" of Key
/// in this order and sets each on Form as soon as it has been read, then sets
/// Position to poDesigned. The first value that cannot be read ends it
/// silently: the values read stay applied and the window stays poScreenCenter.
/// Values are applied unchanged. A missing or corrupt store keeps the designed
/// placement.
void RestorePlacement(TForm* Form, const QString& Key);

/// The folder the open dialog starts in: the one StoreOpenFolder kept for the
/// user, beside the placements (key "SOFTWARE\QEV\MIRED_E\OpenDialog",
/// text value "Folder"); "" when none is kept, it cannot be read, or the
/// folder no longer exists.
QString RestoreOpenFolder();
/// Keeps Folder for RestoreOpenFolder. A store that cannot be written keeps
/// nothing and says nothing: the dialog then starts elsewhere, nothing is lost.
void StoreOpenFolder(const QString& Folder);

/// From a window's FormClose, with the window's global instance reference:
/// writes its "Top", "Left", "Width", "Height" under Key in this order.
/// The first failing write stops it and is reported through the default
/// error report ("'<Name>' の設定に失敗しました" + "."); the failure is not
/// passed on, so the window closes all the same.
void StorePlacement(TForm* FormReference, const QString& Key);
