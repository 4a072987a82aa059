// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QStringList>

// korvane-image serve-hidraw: serves an emulated hidraw meter to one command and returns the
// command's exit status (or 1 when the meter cannot be served, 2 for a wrong command line).
// arguments are those after "serve-hidraw".
int serveHidraw(const QStringList& arguments);
