#include "platform/dialogs.h"

#include <QWidget>

#include "platform/prompts.h"

TOpenDialog::TOpenDialog(QWidget* Owner) : QObject(Owner), Owner_(Owner) {}

bool TOpenDialog::Execute() {
    const QString Chosen = Prompts().OpenFileName(Owner_, Filter, FileName);
    if (Chosen.isEmpty())
        return false;
    FileName = Chosen;
    return true;
}
