#pragma once

#include "services/listwindow.h"

#include <QTest>

namespace testsupport {

// Lists load on a worker thread: waits until a list window (master and
// details) or a grid has its rows and has positioned itself.
inline bool settled(const ListWindow& list, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return !list.busy(); }, timeoutMs);
}

inline bool settled(const ListGrid& grid, int timeoutMs = 15000)
{
    return QTest::qWaitFor([&] { return !grid.busy(); }, timeoutMs);
}

} // namespace testsupport
