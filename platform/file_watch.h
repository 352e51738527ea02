#pragma once

#include <functional>

#include <QFileSystemWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

/// Watches one file for writes by any program: OnChange runs (through the
/// default error report) once things have been quiet for DelayMs after the
/// last sign of a change, so that a program writing in several steps is
/// heard once, after its last step.
///
/// A file replaced by rename (a new file moved over the old name) is a new
/// file that the system's watch of the old one no longer sees: the folder is
/// watched too, and the file is watched again after every change, so both a
/// write in place and a replacement are heard, and so is a file made again
/// after it was gone. A sign of change is no proof of one (a folder's
/// change may be another file's): OnChange has to compare what it holds
/// with the file.
///
/// OnChange never runs inside itself, nor while a modal window (a question,
/// a dialog) other than the window the watch belongs to (its parent, which
/// may be shown modally) is open: then it waits for the next quiet DelayMs.
class TFileWatch : public QObject {
    Q_OBJECT
public:
    explicit TFileWatch(QObject* Parent = nullptr);

    /// Whether new watches watch at all (true unless set). The window tests
    /// turn it off, so that a file they rewrite behind an open window is
    /// compared only where they ask for it.
    static bool Enabled;
    /// The quiet time after the last sign of a change.
    int DelayMs = 300;

    /// Watches FileName (instead of the file watched before); "" stops.
    void Watch(const QString& FileName);
    const QString& FileName() const { return FFileName; }

    std::function<void()> OnChange;

private:
    void Signal();
    void Rewatch();
    void Fire();

    QFileSystemWatcher FWatcher;
    QTimer FQuiet;
    QString FFileName;
    bool FRunning = false;
};
