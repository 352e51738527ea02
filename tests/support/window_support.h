#pragma once

#include <QWidget>

#include "platform/forms.h"

/// A resizable window designed like the country editor: client 371 × 417,
/// outer 379 × 444, centred at its first showing.
class TPlainForm : public TForm {
public:
    explicit TPlainForm(QWidget* Owner) : TForm(Owner) {
        SetClientSize(371, 417);
        SetPosition(poScreenCenter);
    }
};

/// Waits until Window is exposed on the (offscreen) screen.
bool WaitShown(QWidget* Window);
