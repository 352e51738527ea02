// The placement store's reader on arbitrary files: the input is written as the
// store's INI file, then every window's placement is restored from it and its
// four values read one by one. Checked against a reading of its own: a value
// is an integer exactly when QSettings gives plain text that is an optional
// minus and decimal digits within the signed 32-bit range; a restore applies
// the values in order up to the first unreadable one and makes the window
// poDesigned only when all four were read; and restoring never changes the
// file.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>

#include "fuzz/fuzz_check.h"
#include "platform/forms.h"
#include "shell/placement_store.h"

namespace {

QApplication* App = nullptr;
QTemporaryDir* ConfigDir = nullptr;

std::optional<std::int32_t> ReferenceInteger(const QVariant& Value) {
    if (Value.userType() != QMetaType::QString)
        return std::nullopt;
    const std::string Text = Value.toString().toStdString();
    std::size_t i = Text.size() > 1 && Text[0] == '-' ? 1 : 0;
    if (i == Text.size())
        return std::nullopt;
    std::int64_t Magnitude = 0;
    for (; i < Text.size(); ++i) {
        if (Text[i] < '0' || Text[i] > '9')
            return std::nullopt;
        Magnitude = Magnitude * 10 + (Text[i] - '0');
        if (Magnitude > 2147483648LL)
            return std::nullopt;
    }
    const std::int64_t Value64 = Text[0] == '-' ? -Magnitude : Magnitude;
    if (Value64 > INT32_MAX)
        return std::nullopt;
    return static_cast<std::int32_t>(Value64);
}

std::string ReadWhole(const QString& Name) {
    std::ifstream In(Name.toStdString(), std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(In)), std::istreambuf_iterator<char>());
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ConfigDir = new QTemporaryDir();
    setenv("XDG_CONFIG_HOME", ConfigDir->path().toLocal8Bit().constData(), 1);
    App = new QApplication(*argc, *argv);
    QDir().mkpath(ConfigDir->path() + QStringLiteral("/QEV"));
    std::atexit([] { delete ConfigDir; });
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* Data, std::size_t Size) {
    const std::string Input(reinterpret_cast<const char*>(Data), Size);
    const QString FileName = PlacementStore::FileName();
    std::ofstream(FileName.toStdString(), std::ios::binary | std::ios::trunc)
        .write(Input.data(), static_cast<std::streamsize>(Input.size()));

    const QString Names[] = {QStringLiteral("Top"), QStringLiteral("Left"), QStringLiteral("Width"),
                             QStringLiteral("Height")};
    for (const char* Key : {"UNIT1", "UNIT2", "UNIT3", "Aboutman"}) {
        const QString Path = PlacementKeyPath(QString::fromLatin1(Key));
        QString Group = Path;
        Group.replace(QLatin1Char('\\'), QLatin1Char('/'));
        std::optional<std::int32_t> Expected[4];
        {
            // Asked in the order the store asks (the key's contents, then each
            // value): on a garbled file what QSettings finds by a key's full
            // path depends on what it was asked before.
            QSettings Settings(FileName, QSettings::IniFormat);
            Settings.beginGroup(Group);
            if (Settings.childKeys().isEmpty())
                static_cast<void>(Settings.childGroups());
            Settings.endGroup();
            for (int i = 0; i < 4; ++i)
                Expected[i] = ReferenceInteger(Settings.value(Group + QLatin1Char('/') + Names[i]));
        }

        PlacementStore Store;
        const bool Opened = Store.OpenKey(Path, false);
        for (int i = 0; i < 4; ++i) {
            const std::string What = std::string(Key) + " " + Names[i].toStdString();
            try {
                const std::int32_t Value = Store.ReadInteger(Names[i]);
                FUZZ_CHECK(Opened && Expected[i] && Value == *Expected[i],
                           What + " read as " + std::to_string(Value), Input);
            } catch (const ERegistryException&) {
                FUZZ_CHECK(!Opened || !Expected[i], What + " refused", Input);
            }
        }
        Store.CloseKey();

        TForm Form(nullptr);
        Form.SetBounds(11, 22, 333, 444);
        Form.SetPosition(poScreenCenter);
        RestorePlacement(&Form, QString::fromLatin1(Key));
        int Read = 0;
        while (Opened && Read < 4 && Expected[Read])
            ++Read;
        const std::string What = std::string(Key) + " restored";
        FUZZ_CHECK((Form.Position() == poDesigned) == (Read == 4), What + ": position", Input);
        FUZZ_CHECK(Form.Top() == (Read > 0 ? *Expected[0] : 22), What + ": Top", Input);
        FUZZ_CHECK(Form.Left() == (Read > 1 ? *Expected[1] : 11), What + ": Left", Input);
        FUZZ_CHECK(Form.Width() == (Read > 2 ? *Expected[2] : 333), What + ": Width", Input);
        FUZZ_CHECK(Form.Height() == (Read > 3 ? *Expected[3] : 444), What + ": Height", Input);
    }
    FUZZ_CHECK(ReadWhole(FileName) == Input, "a restore changed the file", Input);
    return 0;
}
