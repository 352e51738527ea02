#include "platform/file_watch.h"

#include <QApplication>
#include <QFileInfo>
#include <QStringList>
#include <QWidget>

#include "platform/events.h"

bool TFileWatch::Enabled = true;

TFileWatch::TFileWatch(QObject* Parent) : QObject(Parent) {
    FQuiet.setSingleShot(true);
    connect(&FQuiet, &QTimer::timeout, this, &TFileWatch::Fire);
    connect(&FWatcher, &QFileSystemWatcher::fileChanged, this, &TFileWatch::Signal);
    connect(&FWatcher, &QFileSystemWatcher::directoryChanged, this, &TFileWatch::Signal);
}

void TFileWatch::Watch(const QString& FileName) {
    FQuiet.stop();
    const QStringList Watched = FWatcher.files() + FWatcher.directories();
    if (!Watched.isEmpty())
        FWatcher.removePaths(Watched);
    FFileName = Enabled ? FileName : QString();
    Rewatch();
}

void TFileWatch::Rewatch() {
    if (FFileName.isEmpty())
        return;
    const QFileInfo Info(FFileName);
    const QString Folder = Info.absolutePath();
    if (!FWatcher.directories().contains(Folder))
        FWatcher.addPath(Folder);
    // A file replaced by rename is no longer the one watched: Qt drops it.
    if (Info.exists() && !FWatcher.files().contains(FFileName))
        FWatcher.addPath(FFileName);
}

void TFileWatch::Signal() {
    Rewatch();
    FQuiet.start(DelayMs);
}

void TFileWatch::Fire() {
    Rewatch();
    // The window the watch belongs to may itself be modal (an editor shown
    // by ShowModal); any other modal window is a question or dialog open.
    const QWidget* Modal = QApplication::activeModalWidget();
    const auto* Own = qobject_cast<const QWidget*>(parent());
    if (FRunning || (Modal && (!Own || Modal != Own->window()))) {
        FQuiet.start(DelayMs);
        return;
    }
    if (!OnChange)
        return;
    FRunning = true;
    Guarded(OnChange);
    FRunning = false;
}
