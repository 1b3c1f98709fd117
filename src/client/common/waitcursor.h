#pragma once

namespace vl {

// The database-wait cursor for the lifetime of the guard; undone also when an error unwinds.
// Does nothing without a GUI application (command-line tools, core tests).
class WaitCursor {
public:
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;

private:
    bool m_active = false;
};

} // namespace vl
