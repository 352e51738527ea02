#pragma once

#include <QObject>
#include <QString>

class QWidget;

/// The open-file dialog. Execute asks through the prompts (platform/prompts.h):
/// the real dialog lists only files that match the chosen mask and takes a
/// typed name that need not exist.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    /// Owner is the form the dialog belongs to; it owns the dialog.
    explicit TOpenDialog(QWidget* Owner);
    /// The chosen name; preselected when Execute opens.
    QString FileName;
    /// "description|mask" (pairs may repeat).
    QString Filter;
    /// The folder the dialog starts in ("": the user's home folder).
    QString InitialDir;
    /// Shows the dialog. On OK sets FileName to the chosen full path and
    /// returns true; on cancel leaves FileName unchanged and returns false.
    bool Execute();

private:
    QWidget* FOwner;
};
