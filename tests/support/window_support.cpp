/*
 * Leaves the wait to Qt Test; false after its default timeout.
 */
#include "window_support.h"

#include <QTest>

bool WaitShown(QWidget* Window) {
    return QTest::qWaitForWindowExposed(Window);
}
