#pragma once

#include "core/permissioncodes.h"

#include <QString>

// True when the logged-in user holds `code` ("P1" … "P100"): the user's
// CONFIG column must hold exactly the granted value bound to his id and login
// name. Each call reads the database afresh on a private query; a database
// error is thrown to the caller (db::DbError).
bool HasPermission(const QString& code);

// Nobody has logged in during this run: the program's first start, where the
// configuration window offers its database page only.
bool NobodyLoggedIn();
