#pragma once

#include "db/database.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace db {

// The way to a database or to the service manager. A remote route (or any
// host other than this machine) goes over TCP ("Remote"); a local automatic
// route tries the local server over loopback ("Loopback") and falls back to
// the embedded engine ("Engine12") when no server can serve it; an embedded
// route opens the file itself.
//
// `attach` is called with the providers setting ("Providers=…") and whether
// the name must carry the host; it throws Firebird::FbException on failure.
// `known` names the provider to use for a local route when the caller knows
// it already (a service follows the program's own attachment): it is tried
// alone, without falling back. Returns the provider that took the attachment.
using RouteAttach = std::function<void(const char* providers, bool remote)>;
QString attachThroughRoute(const ConnectionParams& params, const RouteAttach& attach, const QString& known = {});

// True when the route goes over TCP whatever the host.
bool routeIsRemote(const ConnectionParams& params);

// "host:" + name for a remote attachment (an empty host is "localhost").
QByteArray remoteName(const ConnectionParams& params, const QByteArray& name);

} // namespace db
