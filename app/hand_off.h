#pragma once

#include <string>

#include <QObject>
#include <QString>

class QWidget;
class TAppMutex;

/// The way a second start hands the file it was given to the copy that
/// runs: the running copy listens beside its single-instance guard, the
/// second one sends the file's absolute name and waits until it was taken.
///
/// Form. On Linux a Unix stream socket named after the guard's lock file
/// with ".socket", in the guard's private folder (nobody else can make or
/// reach a name there); both ends also check that the other is the same
/// user (SO_PEERCRED, before a byte is read or written). The sender writes
/// the name's bytes, ends its half of the connection, and the listener
/// answers one byte once it took the name: a name of at most 64 KiB, whole
/// within two seconds of the connection, or nothing is taken, so that a
/// stray peer can neither hold the window nor make it hold much. On
/// Windows the running copy publishes its start window's handle and process
/// in a file mapping named after the guard's mutex with ".window", in the
/// session's own namespace; the sender lets that process take the
/// foreground and sends the name (UTF-16) in a WM_COPYDATA message, whose
/// answer says it was taken.
class THandOff : public QObject {
    Q_OBJECT
public:
    /// Starts listening for the copy that holds Guard (Created); Window is
    /// the start window. Listening() tells whether that worked, ErrMsg() why not.
    THandOff(const TAppMutex& Guard, QWidget* Window);
    ~THandOff() override;

    bool Listening() const { return FListening; }
    const std::string& ErrMsg() const { return FErrMsg; }

    /// Hands Path (absolute) to the copy that holds Guard (Exists), waiting a
    /// few seconds for a copy that is still starting; false with the reason,
    /// in the user's language, in ErrMsg.
    static bool Send(const TAppMutex& Guard, const QString& Path, std::string& ErrMsg);

Q_SIGNALS:
    /// A second start handed Path over; emitted from the event loop, never
    /// while the sender waits for its answer.
    void Received(const QString& Path);

private:
    void Take();
    bool FListening = false;
    std::string FErrMsg;
#ifdef _WIN32
    void* FMapping = nullptr;
    class TCopyDataFilter* FFilter = nullptr;
#else
    int FSocket = -1;
    std::string FAddress;
#endif
};
