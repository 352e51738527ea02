/*
 * Passes the dialog's fields to Prompts() and keeps the answer for the next Execute.
 */
#include "platform/dialogs.h"

#include <QWidget>

#include "platform/prompts.h"

TOpenDialog::TOpenDialog(QWidget* Owner) : QObject(Owner), FOwner(Owner) {}

bool TOpenDialog::Execute() {
    const QString Chosen = Prompts().OpenFileName(FOwner, Filter, FileName, InitialDir);
    // An empty string stands for cancel.
    if (Chosen.isEmpty())
        return false;
    FileName = Chosen;
    return true;
}
