// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QtCore/qglobal.h>

#if defined(KORVANEARCHIVE_LIBRARY)
// Set while the library itself is built; its users import instead.
#define KORVANEARCHIVE_EXPORT Q_DECL_EXPORT
#else
#define KORVANEARCHIVE_EXPORT Q_DECL_IMPORT
#endif
