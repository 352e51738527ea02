#include "platform/events.h"

#include <QDropEvent>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QUrl>

#include "core/exception.h"
#include "platform/prompts.h"

bool Guarded(const std::function<void()>& Action) {
    // An exception must never travel through Qt's event loop: that is
    // undefined and ends the program. The system's own exceptions are the
    // expected ones; any other std::exception is reported the same way rather
    // than lost.
    try {
        Action();
        return true;
    } catch (const Exception& E) {
        ShowError(QString::fromStdString(E.Message()));
    } catch (const std::exception& E) {
        ShowError(QString::fromUtf8(E.what()));
    }
    return false;
}

QString DroppedFile(const QMimeData* Data) {
    if (Data == nullptr)
        return {};
    const QList<QUrl> Urls = Data->urls();
    if (Urls.isEmpty() || !Urls.first().isLocalFile())
        return {};
    return Urls.first().toLocalFile();
}

void OfferDrop(QDragEnterEvent* Event) {
    if (!DroppedFile(Event->mimeData()).isEmpty())
        Event->acceptProposedAction();
}

QString TakeDrop(QDropEvent* Event) {
    const QString Path = DroppedFile(Event->mimeData());
    if (!Path.isEmpty())
        Event->acceptProposedAction();
    return Path;
}
