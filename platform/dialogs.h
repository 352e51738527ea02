#pragma once

#include <QObject>
#include <QString>

class QWidget;

/// The open-file dialog. Execute asks through the prompts (platform/prompts.h):
/// the real dialog is Qt's own QFileDialog listing only files that match the
/// mask, taking a typed name that need not exist.
class TOpenDialog : public QObject {
    Q_OBJECT
public:
    /// Owner is the form the dialog belongs to; it owns the dialog.
    explicit TOpenDialog(QWidget* Owner);
    /// The chosen name; preselected when Execute opens.
    QString FileName;
    /// "description|mask" (pairs may repeat).
    QString Filter;
    /// Shows the dialog. On OK sets FileName to the chosen full path and
    /// returns true; on cancel leaves FileName unchanged and returns false.
    bool Execute();

private:
    QWidget* FOwner;
};
