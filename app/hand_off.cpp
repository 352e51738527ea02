// The hand-off on Linux: a Unix stream socket in the guard's private folder.

#include "app/hand_off.h"

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <QFile>
#include <QSocketNotifier>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "app/single_instance.h"

namespace {

/// The longest name taken: far above any path, and a bound on what a
/// stray peer can make the program hold.
constexpr std::size_t MaxName = 64 * 1024;
/// How long a sender waits for a copy that is still starting, and for the
/// answer; how long the listener waits for the rest of a name.
constexpr int StartWaitMs = 5000;
constexpr int AnswerWaitMs = 10000;
constexpr int ReadWaitMs = 2000;
constexpr char Taken = 'k';

std::string SocketName(const TAppMutex& Guard) {
    return Guard.FileName() + ".socket";
}

bool FillAddress(const std::string& Name, sockaddr_un& Address) {
    std::memset(&Address, 0, sizeof Address);
    Address.sun_family = AF_UNIX;
    if (Name.empty() || Name.size() >= sizeof Address.sun_path)
        return false;
    std::memcpy(Address.sun_path, Name.c_str(), Name.size() + 1);
    return true;
}

/// Waits until Socket is ready for Events, at most Ms milliseconds.
bool WaitFor(int Socket, short Events, int Ms) {
    pollfd Entry{Socket, Events, 0};
    int Result;
    do {
        Result = poll(&Entry, 1, Ms);
    } while (Result < 0 && errno == EINTR);
    return Result > 0;
}

/// The milliseconds left until Deadline, 0 once it has passed.
int MsUntil(std::chrono::steady_clock::time_point Deadline) {
    const auto Left = std::chrono::duration_cast<std::chrono::milliseconds>(
        Deadline - std::chrono::steady_clock::now());
    return Left.count() > 0 ? static_cast<int>(Left.count()) : 0;
}

/// Whether the process at the other end of Socket runs as this user.
bool PeerIsUs(int Socket) {
    ucred Credentials{};
    socklen_t Length = sizeof Credentials;
    return getsockopt(Socket, SOL_SOCKET, SO_PEERCRED, &Credentials, &Length) == 0 &&
           Credentials.uid == geteuid();
}

std::string SystemText(int Error) {
    return std::strerror(Error);
}

} // namespace

THandOff::THandOff(const TAppMutex& Guard, QWidget*) {
    FAddress = SocketName(Guard);
    sockaddr_un Address;
    if (Guard.State() != TAppMutex::Created)
        return;
    if (!FillAddress(FAddress, Address)) {
        FErrMsg = "ソケット " + FAddress + " の名前が長すぎます";
        return;
    }
    FSocket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (FSocket < 0) {
        FErrMsg = "ソケットを作れません（" + SystemText(errno) + "）";
        return;
    }
    // A name left by a copy that was killed: this copy holds the guard, so
    // no live copy listens there, and the folder is this user's alone.
    unlink(FAddress.c_str());
    // The socket is this user's alone whatever the umask: a peer of another
    // user is refused by the system, not only by the check of its user.
    // Nobody can connect before listen, so the mode is set in time.
    if (bind(FSocket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) != 0 ||
        chmod(FAddress.c_str(), 0600) != 0 || listen(FSocket, 8) != 0) {
        FErrMsg = "ソケット " + FAddress + " を開けません（" + SystemText(errno) + "）";
        close(FSocket);
        FSocket = -1;
        return;
    }
    FListening = true;
    auto* Notifier = new QSocketNotifier(FSocket, QSocketNotifier::Read, this);
    connect(Notifier, &QSocketNotifier::activated, this, [this] { Take(); });
}

THandOff::~THandOff() {
    if (FSocket >= 0) {
        close(FSocket);
        unlink(FAddress.c_str());
    }
}

void THandOff::Take() {
    const int Peer = accept4(FSocket, nullptr, nullptr, SOCK_CLOEXEC);
    if (Peer < 0)
        return;
    std::string Name;
    bool Whole = false;
    if (PeerIsUs(Peer)) {
        // One deadline for the whole name, not one per read: a peer that
        // trickles bytes would otherwise hold the window for as long as it
        // likes.
        const auto Deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadWaitMs);
        char Buffer[4096];
        while (Name.size() <= MaxName && WaitFor(Peer, POLLIN, MsUntil(Deadline))) {
            const ssize_t Got = read(Peer, Buffer, sizeof Buffer);
            if (Got < 0 && errno == EINTR)
                continue;
            if (Got <= 0) {
                Whole = Got == 0;
                break;
            }
            Name.append(Buffer, static_cast<std::size_t>(Got));
        }
    }
    if (Whole && !Name.empty() && Name.size() <= MaxName && Name.front() == '/' &&
        Name.find('\0') == std::string::npos) {
        ssize_t Sent;
        do {
            Sent = send(Peer, &Taken, 1, MSG_NOSIGNAL);
        } while (Sent < 0 && errno == EINTR);
        const QString Path = QFile::decodeName(QByteArray::fromStdString(Name));
        QMetaObject::invokeMethod(
            this, [this, Path] { Q_EMIT Received(Path); }, Qt::QueuedConnection);
    }
    close(Peer);
}

bool THandOff::Send(const TAppMutex& Guard, const QString& Path, std::string& ErrMsg) {
    const std::string Name = SocketName(Guard);
    sockaddr_un Address;
    if (!FillAddress(Name, Address)) {
        ErrMsg = "ソケット " + Name + " の名前が長すぎます";
        return false;
    }
    const QByteArray Bytes = QFile::encodeName(Path);
    const auto Deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(StartWaitMs);
    int Socket = -1;
    int Error = 0;
    // A copy that has just taken the guard may not listen yet.
    for (;;) {
        Socket = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (Socket < 0) {
            ErrMsg = "ソケットを作れません（" + SystemText(errno) + "）";
            return false;
        }
        if (::connect(Socket, reinterpret_cast<const sockaddr*>(&Address), sizeof Address) == 0)
            break;
        Error = errno;
        close(Socket);
        Socket = -1;
        if ((Error != ENOENT && Error != ECONNREFUSED) ||
            std::chrono::steady_clock::now() >= Deadline)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    if (Socket < 0) {
        ErrMsg = "ソケット " + Name + " につなげません（" + SystemText(Error) + "）";
        return false;
    }
    // The name of the file is told only to this user's own copy.
    if (!PeerIsUs(Socket)) {
        ErrMsg = "ソケット " + Name + " はほかのユーザーのものです";
        close(Socket);
        return false;
    }
    std::size_t Done = 0;
    while (Done < static_cast<std::size_t>(Bytes.size())) {
        const ssize_t Sent = send(Socket, Bytes.constData() + Done,
                                  static_cast<std::size_t>(Bytes.size()) - Done, MSG_NOSIGNAL);
        if (Sent < 0 && errno == EINTR)
            continue;
        if (Sent <= 0) {
            ErrMsg = "起動中の Mired に送れません（" + SystemText(errno) + "）";
            close(Socket);
            return false;
        }
        Done += static_cast<std::size_t>(Sent);
    }
    shutdown(Socket, SHUT_WR);
    char Answer = 0;
    ssize_t Got = -1;
    if (WaitFor(Socket, POLLIN, AnswerWaitMs)) {
        do {
            Got = read(Socket, &Answer, 1);
        } while (Got < 0 && errno == EINTR);
    }
    close(Socket);
    if (Got != 1 || Answer != Taken) {
        ErrMsg = "起動中の Mired が応答しません";
        return false;
    }
    return true;
}
