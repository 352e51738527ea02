#pragma once

#include <functional>

#include <QObject>
#include <QString>

class QDragEnterEvent;
class QDropEvent;
class QMimeData;

/// The sender type of every event handler.
using TObject = QObject;

/// The default error report: runs Action; a std::exception that escapes it
/// (the system's own Exception and any other) is shown by the error report
/// (ShowError: message, ".", stop icon, OK) and goes no
/// further, so the handler ends at the throw keeping what it did before, and
/// the program goes on. Returns true when Action ran to its end.
/// Every event handler of the windows runs through here (Bind, form events,
/// timers); no window catches for itself.
bool Guarded(const std::function<void()>& Action);

/// Binds an event of a control to a handler of a form through the default
/// error report: when Source emits Signal (its arguments are not passed on),
/// (Form->*Handler)(Source) runs inside Guarded.
/// Example: Bind(Button1, &TButton::clicked, this, &TForm1::Button1Click);
///          Bind(Edit1, &TEdit::OnExit, this, &TForm2::Edit1Exit);
/// The connection ends when Source or Form is destroyed.
template <class TSource, class TSignal, class TReceiver, class THandlerClass>
void Bind(TSource* Source, TSignal Signal, TReceiver* Form,
          void (THandlerClass::*Handler)(TObject* Sender)) {
    TObject* Sender = Source;
    THandlerClass* Target = Form;
    QObject::connect(Source, Signal, Form,
                     [Sender, Target, Handler]() { Guarded([&] { (Target->*Handler)(Sender); }); });
}

/// The file a drag carries, as the windows take a dropped save: the first
/// of its URLs when that names a local file; empty otherwise (no URL, or one
/// that is not a local file), and then the drop is not taken.
QString DroppedFile(const QMimeData* Data);
/// A window's drag enter: takes the drag when it carries a file.
void OfferDrop(QDragEnterEvent* Event);
/// A window's drop: takes it and gives its file when it carries one; empty
/// (and the drop not taken) otherwise.
QString TakeDrop(QDropEvent* Event);
