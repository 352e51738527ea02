// The hand-off on Windows: the start window's handle in a file mapping of
// the session's namespace, and the file's name in a WM_COPYDATA message.

#include "app/hand_off.h"

#include <chrono>
#include <cstdint>
#include <thread>

#include <QAbstractEventDispatcher>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QWidget>

#include <windows.h>

#include "app/single_instance.h"

namespace {

/// What the mapping holds: the start window's handle and its process.
struct TPublished {
    std::uint64_t Window;
    std::uint32_t Process;
};

/// Marks a WM_COPYDATA of ours ("MIRD").
constexpr ULONG_PTR Mark = 0x4D495244;
constexpr std::size_t MaxName = 32 * 1024;
constexpr int StartWaitMs = 5000;
constexpr UINT AnswerWaitMs = 10000;

std::wstring MappingName(const TAppMutex& Guard) {
    const std::string Name = Guard.FileName() + ".window";
    return std::wstring(Name.begin(), Name.end());
}

} // namespace

/// Takes the WM_COPYDATA messages sent to the start window.
class TCopyDataFilter : public QAbstractNativeEventFilter {
public:
    TCopyDataFilter(THandOff* Target, HWND Start) : FOwner(Target), FWindow(Start) {}

    bool nativeEventFilter(const QByteArray& Type, void* Message, qintptr* Result) override {
        if (Type != "windows_generic_MSG")
            return false;
        const MSG* Msg = static_cast<const MSG*>(Message);
        if (Msg->hwnd != FWindow || Msg->message != WM_COPYDATA)
            return false;
        const auto* Data = reinterpret_cast<const COPYDATASTRUCT*>(Msg->lParam);
        if (Data == nullptr || Data->dwData != Mark || Data->cbData == 0 ||
            Data->cbData % sizeof(wchar_t) != 0 || Data->cbData > MaxName * sizeof(wchar_t))
            return false;
        const QString Path = QString::fromWCharArray(static_cast<const wchar_t*>(Data->lpData),
                                                     Data->cbData / sizeof(wchar_t));
        if (Path.isEmpty() || Path.contains(QChar(0)))
            return false;
        // Answered at once: the sender waits in SendMessage, so the work
        // (questions, message boxes) comes after, from the event loop.
        THandOff* Target = FOwner;
        QMetaObject::invokeMethod(
            Target, [Target, Path] { Q_EMIT Target->Received(Path); }, Qt::QueuedConnection);
        *Result = 1;
        return true;
    }

private:
    THandOff* FOwner;
    HWND FWindow;
};

THandOff::THandOff(const TAppMutex& Guard, QWidget* Window) {
    if (Guard.State() != TAppMutex::Created || Window == nullptr)
        return;
    const HWND Handle = reinterpret_cast<HWND>(Window->winId());
    FFilter = new TCopyDataFilter(this, Handle);
    QCoreApplication::instance()->installNativeEventFilter(FFilter);
    // The mapping lives in the session's namespace, as the guard's mutex
    // does; a second copy of this session reads it, no other session can.
    const std::wstring Name = MappingName(Guard);
    const HANDLE Mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                              sizeof(TPublished), Name.c_str());
    if (Mapping == nullptr) {
        FErrMsg = "ファイルマッピングを作れません（エラー " + std::to_string(GetLastError()) + "）";
        return;
    }
    void* View = MapViewOfFile(Mapping, FILE_MAP_WRITE, 0, 0, sizeof(TPublished));
    if (View == nullptr) {
        FErrMsg = "ファイルマッピングを開けません（エラー " + std::to_string(GetLastError()) + "）";
        CloseHandle(Mapping);
        return;
    }
    const TPublished Published{reinterpret_cast<std::uint64_t>(Handle), GetCurrentProcessId()};
    *static_cast<TPublished*>(View) = Published;
    UnmapViewOfFile(View);
    FMapping = Mapping;
    FListening = true;
}

THandOff::~THandOff() {
    if (FFilter != nullptr) {
        QCoreApplication::instance()->removeNativeEventFilter(FFilter);
        delete FFilter;
    }
    if (FMapping != nullptr)
        CloseHandle(FMapping);
}

void THandOff::Take() {}

bool THandOff::Send(const TAppMutex& Guard, const QString& Path, std::string& ErrMsg) {
    const std::wstring Name = MappingName(Guard);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartWaitMs);
    TPublished Published{};
    // A copy that has just taken the guard may not have published yet.
    for (;;) {
        const HANDLE Mapping = OpenFileMappingW(FILE_MAP_READ, FALSE, Name.c_str());
        if (Mapping != nullptr) {
            const void* View = MapViewOfFile(Mapping, FILE_MAP_READ, 0, 0, sizeof(TPublished));
            if (View != nullptr) {
                Published = *static_cast<const TPublished*>(View);
                UnmapViewOfFile(View);
            }
            CloseHandle(Mapping);
        }
        if (Published.Window != 0 || std::chrono::steady_clock::now() >= Deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (Published.Window == 0) {
        ErrMsg = "起動中の Mired のウィンドウが見つかりません";
        return false;
    }
    // The running copy may raise its window only when the foreground's
    // owner, this copy, lets it.
    AllowSetForegroundWindow(Published.Process);
    const std::wstring Wide = Path.toStdWString();
    COPYDATASTRUCT Data{Mark, static_cast<DWORD>(Wide.size() * sizeof(wchar_t)),
                        const_cast<wchar_t*>(Wide.data())};
    DWORD_PTR Answer = 0;
    const LRESULT Sent = SendMessageTimeoutW(reinterpret_cast<HWND>(Published.Window), WM_COPYDATA,
                                             0, reinterpret_cast<LPARAM>(&Data),
                                             SMTO_ABORTIFHUNG | SMTO_BLOCK, AnswerWaitMs, &Answer);
    if (Sent == 0 || Answer != 1) {
        ErrMsg = "起動中の Mired が応答しません";
        return false;
    }
    return true;
}
