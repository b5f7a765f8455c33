#pragma once

#include <QApplication>
#include <QCursor>

namespace qm::app {

// The hourglass for the length of a scope; it goes away also when an error
// ends the scope early.
class WaitCursor {
public:
    WaitCursor() { QApplication::setOverrideCursor(QCursor(Qt::WaitCursor)); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};

}  // namespace qm::app
